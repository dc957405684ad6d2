#pragma once
// Filter texts of the table engine, parsed into a tree and evaluated against rows in memory.
//
//   expr       := term { OR term }
//   term       := factor { AND factor }
//   factor     := NOT factor | '(' expr ')' | operand ( op operand | IS [NOT] NULL )
//                 (NOTs and brackets nest at most kMaxDepth deep)
//   operand    := [Field] | Field | 'text' ('' inside = one quote) | number | -number
//                 | TRUE | FALSE | NULL
//   op         := = | <> | != | < | > | <= | >=
//
// Keywords are case-insensitive, text comparisons case-sensitive. A comparison with a null
// value is false, except that [F] = '' holds for null (and empty) and [F] <> '' for a value;
// [F] = NULL / [F] IS NULL test for null.

#include "platform/table/Dataset.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class FilterExpr {
public:
    // How deep brackets and NOTs may nest; a deeper text is refused as a syntax error. Chains
    // of AND and OR may be of any length.
    static constexpr int kMaxDepth = 256;

    // Parses text; a syntax error raises DataSetError quoting the text.
    explicit FilterExpr(const QString& text);
    ~FilterExpr();
    FilterExpr(const FilterExpr&) = delete;
    FilterExpr& operator=(const FilterExpr&) = delete;

    QString text() const { return m_text; }
    bool isEmpty() const { return !m_root; }

    // Resolves field names against a layout and converts the literals to the fields' types;
    // an unknown field or a literal that does not fit its field raises DataSetError.
    void bind(const QList<FieldDef>& defs);
    // Whether a stored row passes.
    bool matches(const TableStore& store, int slot) const;

    struct Node;

private:
    [[noreturn]] void fail(const QString& detail) const;
    QString m_text;
    std::unique_ptr<Node> m_root;
    bool m_bound = false;
};
