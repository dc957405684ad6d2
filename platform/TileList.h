#pragma once
// The tile list: tiles in rows and columns, paged.

#include <QListView>

class TTileList : public QListView {
    Q_OBJECT
public:
    explicit TTileList(QWidget* parent = nullptr);
};
