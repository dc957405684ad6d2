#pragma once
// Puts a table back as the window had it when the scope ends: its index, filter and current
// record, found again by its id (a position would land on another record once the view
// changed). For code that walks a table shown in a window.

#include "platform/table/Dataset.h"

#include <QString>
#include <QVariant>

class KeptView {
public:
    explicit KeptView(TClientDataSet* table)
        : m_table(table), m_index(table->IndexFieldNames()), m_filter(table->Filter()),
          m_filtered(table->Filtered()),
          m_id(table->IsEmpty() ? QVariant() : table->FieldByName(QStringLiteral("ID"))->Value()) {}
    ~KeptView() {
        try {
            if (m_table->IndexFieldNames() != m_index)
                m_table->setIndexFieldNames(m_index);
            if (m_table->Filter() != m_filter)
                m_table->setFilter(m_filter);
            m_table->setFiltered(m_filtered);
            if (m_id.isValid())
                m_table->Locate(QStringLiteral("ID"), m_id);
        } catch (...) {
            // the table was closed meanwhile: nothing to put back
        }
    }
    KeptView(const KeptView&) = delete;
    KeptView& operator=(const KeptView&) = delete;

private:
    TClientDataSet* m_table;
    QString m_index, m_filter;
    bool m_filtered;
    QVariant m_id;
};
