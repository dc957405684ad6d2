/*
 * Parses a filter text into a tree of FilterExpr::Node with a small tokenizer and
 * recursive-descent Parser, binds that tree to a field layout, then evaluates it per stored row.
 * The constructor parses, bind resolves field names and turns each comparison leaf into a
 * precomputed Eval kind with converted literals, and matches walks the tree against a TableStore
 * slot. So the order is construct, bind, then matches. Every parse and bind error is routed
 * through FilterExpr::fail, which throws DataSetError; the Parser reaches it through a callback.
 */
#include "platform/table/FilterExpr.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Minus is its own token so that parseOperand can accept it only directly before a number.
enum class Tok { End, Field, Ident, String, Number, Op, LParen, RParen, Minus };

struct Token {
    Tok kind = Tok::End;
    QString text; // field/identifier name, string value, number text
    Op op = Op::Eq;
    // Set by next() after skipping spaces, so error messages point at the current token; at the
    // end of the text it is the length plus one.
    int pos = 0; // 1-based character position in the filter text
};

// One parsed leaf value; name keeps the source text, which is used in messages and when two
// literals are compared as text.
struct Operand {
    enum Kind { Field, String, Number, Bool, Null } kind = Null;
    QString name; // field name, or the literal's source text
    QString str;  // String literal
    double num = 0;
    // isInt, inum and num are all filled for a Number: "-12" gives isInt true, inum -12 and num
    // -12.0, while "1.5" gives isInt false and num 1.5.
    bool isInt = false;
    qint64 inum = 0;
    bool boolean = false;
    int pos = 0;
};

// Mirrors an operator when bind swaps the operands, so "5 < [F]" becomes "[F] > 5"; Eq and Ne are
// symmetric and pass through.
Op flipped(Op op) {
    switch (op) {
    case Op::Lt:
        return Op::Gt;
    case Op::Gt:
        return Op::Lt;
    case Op::Le:
        return Op::Ge;
    case Op::Ge:
        return Op::Le;
    default:
        return op;
    }
}

template <typename T> bool applyOp(Op op, const T& a, const T& b) {
    switch (op) {
    case Op::Eq:
        return a == b;
    case Op::Ne:
        return a != b;
    case Op::Lt:
        return a < b;
    case Op::Gt:
        return a > b;
    case Op::Le:
        return a <= b;
    case Op::Ge:
        return a >= b;
    }
    // Reached only for a value outside the enumerators.
    return false;
}

// Turns a three-way result into a verdict by comparing it with zero; for example c = -3 with Lt
// gives true.
bool applyCmp(Op op, int c) {
    return applyOp(op, c, 0);
}

} // namespace

struct FilterExpr::Node {
    enum Kind { Or, And, Not, Compare, IsNull, NotNull } kind = Compare;
    // Or/And: the terms of one chain ("A AND B AND C" is one node of three), so that a long
    // chain adds no depth; Not: its one operand.
    std::vector<std::unique_ptr<Node>> items;
    Operand a, b; // Compare: a op b; IsNull/NotNull: a
    Op op = Op::Eq;

    // Bound form of Compare/IsNull/NotNull.
    enum Eval {
        Constant,
        FieldText,   // text field op ts
        FieldInt,    // integer-valued field op ti
        FieldReal,   // integer-valued field op td
        FieldsText,  // field fa op field fb, text
        FieldsInt,   // field fa op field fb, integer-valued
        EmptyText,   // fa is null or ''
        NonEmptyText // fa is neither
    } eval = Constant;
    // Column indexes into the defs given to bind; -1 when a leaf uses no field.
    int fa = -1, fb = -1;
    Op bop = Op::Eq;
    QByteArray ts; // UTF-8
    qint64 ti = 0;
    double td = 0;
    // The verdict of a Constant leaf, fixed at bind time.
    bool constant = false;
};

namespace {

// Keeps one lookahead token in m_tok; each parse method starts on its first token and returns with
// m_tok on the first token after what it consumed.
class Parser {
public:
    // Reads the first token at once, so a lexing error in it already throws from here.
    Parser(const QString& text, const std::function<void(const QString&)>& fail)
        : m_s(text), m_fail(fail) {
        next();
    }

    // The whole text must be consumed: "[A] = 1 )" stops parseOr at the ")" and is refused as
    // unexpected.
    std::unique_ptr<FilterExpr::Node> parseAll() {
        auto root = parseOr();
        if (m_tok.kind != Tok::End)
            error(QStringLiteral("unexpected %1").arg(describe(m_tok)));
        return root;
    }

private:
    using NodePtr = std::unique_ptr<FilterExpr::Node>;

    // m_fail is given the message with the current token's position; std::abort only satisfies
    // [[noreturn]] when the callback returns.
    [[noreturn]] void error(const QString& what) {
        m_fail(QStringLiteral("%1 at position %2").arg(what).arg(m_tok.pos));
        std::abort(); // m_fail always throws
    }

    // The End token has empty text, hence its own wording; operators, numbers, identifiers and
    // brackets are quoted by their source text.
    static QString describe(const Token& t) {
        switch (t.kind) {
        case Tok::End:
            return QStringLiteral("end of text");
        case Tok::Field:
            return QStringLiteral("[%1]").arg(t.text);
        case Tok::String:
            return QStringLiteral("'%1'").arg(t.text);
        default:
            return QStringLiteral("\"%1\"").arg(t.text);
        }
    }

    // Only bare identifiers are keywords, so a bracketed [AND] is always a field name.
    bool isKeyword(const char* kw) const {
        return m_tok.kind == Tok::Ident &&
               m_tok.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }

    void next() {
        const int n = int(m_s.size());
        while (m_i < n && m_s.at(m_i).isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.pos = m_i + 1;
        if (m_i >= n)
            return;
        const QChar c = m_s.at(m_i);
        if (c == QLatin1Char('[')) {
            // A field name ends at the first ']', so it cannot contain one; "[ A ]" is trimmed to
            // "A".
            const int close = int(m_s.indexOf(QLatin1Char(']'), m_i + 1));
            if (close < 0)
                error(QStringLiteral("missing ] after field name"));
            m_tok.kind = Tok::Field;
            m_tok.text = m_s.mid(m_i + 1, close - m_i - 1).trimmed();
            if (m_tok.text.isEmpty())
                error(QStringLiteral("empty field name"));
            m_i = close + 1;
        } else if (c == QLatin1Char('\'')) {
            QString value;
            int i = m_i + 1;
            // A doubled quote stands for one quote, so 'it''s' yields it's; reaching the end of
            // the text before a closing quote is an error.
            for (;;) {
                if (i >= n)
                    error(QStringLiteral("unterminated text literal"));
                if (m_s.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < n && m_s.at(i + 1) == QLatin1Char('\'')) {
                        value += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += m_s.at(i++);
            }
            m_tok.kind = Tok::String;
            m_tok.text = value;
            // i is on the closing quote; step past it.
            m_i = i + 1;
        } else if (c.isDigit() ||
                   (c == QLatin1Char('.') && m_i + 1 < n && m_s.at(m_i + 1).isDigit())) {
            // Digits with an optional '.' and digits, so ".5" and "5." are numbers; there is no
            // exponent, and a letter or '_' right after, as in "12ab", is refused rather than
            // split into two tokens.
            int i = m_i;
            while (i < n && m_s.at(i).isDigit())
                ++i;
            if (i < n && m_s.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && m_s.at(i).isDigit())
                    ++i;
            }
            if (i < n && (m_s.at(i).isLetter() || m_s.at(i) == QLatin1Char('_')))
                error(QStringLiteral("bad number"));
            m_tok.kind = Tok::Number;
            m_tok.text = m_s.mid(m_i, i - m_i);
            m_i = i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int i = m_i;
            while (i < n && (m_s.at(i).isLetterOrNumber() || m_s.at(i) == QLatin1Char('_')))
                ++i;
            m_tok.kind = Tok::Ident;
            m_tok.text = m_s.mid(m_i, i - m_i);
            m_i = i;
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            m_tok.kind = c == QLatin1Char('(') ? Tok::LParen : Tok::RParen;
            m_tok.text = c;
            ++m_i;
        } else if (c == QLatin1Char('-')) {
            m_tok.kind = Tok::Minus;
            m_tok.text = c;
            ++m_i;
        } else {
            // A null QChar at the end of the text, so the two-character tests below simply fail
            // there.
            const QChar d = m_i + 1 < n ? m_s.at(m_i + 1) : QChar();
            m_tok.kind = Tok::Op;
            int len = 1;
            // Two-character forms are tested before the bare '<' and '>', so "<=" is one token
            // rather than '<' followed by '='.
            if (c == QLatin1Char('=')) {
                m_tok.op = Op::Eq;
            } else if (c == QLatin1Char('<') && d == QLatin1Char('>')) {
                m_tok.op = Op::Ne, len = 2;
            } else if (c == QLatin1Char('!') && d == QLatin1Char('=')) {
                m_tok.op = Op::Ne, len = 2;
            } else if (c == QLatin1Char('<') && d == QLatin1Char('=')) {
                m_tok.op = Op::Le, len = 2;
            } else if (c == QLatin1Char('>') && d == QLatin1Char('=')) {
                m_tok.op = Op::Ge, len = 2;
            } else if (c == QLatin1Char('<')) {
                m_tok.op = Op::Lt;
            } else if (c == QLatin1Char('>')) {
                m_tok.op = Op::Gt;
            } else {
                // A lone '!' or any other unknown character lands here.
                m_tok.text = c;
                error(QStringLiteral("unexpected character '%1'").arg(c));
            }
            m_tok.text = m_s.mid(m_i, len);
            m_i += len;
        }
    }

    // The terms joined by one keyword, as one node; a single term stands for itself.
    NodePtr chain(FilterExpr::Node::Kind kind, const char* keyword, NodePtr (Parser::*term)()) {
        NodePtr first = (this->*term)();
        if (!isKeyword(keyword))
            return first;
        auto node = std::make_unique<FilterExpr::Node>();
        node->kind = kind;
        node->items.push_back(std::move(first));
        // The keyword is checked after each term, so in "A AND B OR C" the AND chain stops at OR
        // and returns to parseOr, which is why AND binds tighter.
        while (isKeyword(keyword)) {
            next();
            node->items.push_back((this->*term)());
        }
        return node;
    }

    NodePtr parseOr() { return chain(FilterExpr::Node::Or, "OR", &Parser::parseAnd); }

    NodePtr parseAnd() { return chain(FilterExpr::Node::And, "AND", &Parser::parseFactor); }

    // Each NOT and each bracket goes one level deeper; past the limit the text is refused, so
    // that neither this parser nor the steps after it run out of stack.
    void descend() {
        if (++m_depth > FilterExpr::kMaxDepth)
            error(QStringLiteral("brackets or NOTs nested deeper than %1 levels")
                      .arg(FilterExpr::kMaxDepth));
    }

    NodePtr parseFactor() {
        if (isKeyword("NOT")) {
            descend();
            next();
            auto node = std::make_unique<FilterExpr::Node>();
            node->kind = FilterExpr::Node::Not;
            node->items.push_back(parseFactor());
            // Depth counts only open NOTs and brackets, so it is restored once the operand is
            // parsed.
            --m_depth;
            return node;
        }
        if (m_tok.kind == Tok::LParen) {
            descend();
            next();
            // Brackets create no node of their own; the inner tree is returned as it is.
            NodePtr inner = parseOr();
            if (m_tok.kind != Tok::RParen)
                error(QStringLiteral("expected ) but found %1").arg(describe(m_tok)));
            next();
            --m_depth;
            return inner;
        }
        auto node = std::make_unique<FilterExpr::Node>();
        // A leaf is an operand followed by either IS [NOT] NULL or a comparison operator.
        node->a = parseOperand();
        if (isKeyword("IS")) {
            next();
            bool negate = false;
            if (isKeyword("NOT")) {
                negate = true;
                next();
            }
            if (!isKeyword("NULL"))
                error(QStringLiteral("expected NULL but found %1").arg(describe(m_tok)));
            next();
            node->kind = negate ? FilterExpr::Node::NotNull : FilterExpr::Node::IsNull;
            return node;
        }
        if (m_tok.kind != Tok::Op)
            error(
                QStringLiteral("expected a comparison operator but found %1").arg(describe(m_tok)));
        node->op = m_tok.op;
        next();
        node->b = parseOperand();
        node->kind = FilterExpr::Node::Compare;
        return node;
    }

    Operand parseOperand() {
        Operand o;
        // Recorded before a minus, so the position of "-3" points at the '-'.
        o.pos = m_tok.pos;
        bool negative = false;
        if (m_tok.kind == Tok::Minus) {
            negative = true;
            next();
            // A minus is allowed only before a number; "- [F]" is refused.
            if (m_tok.kind != Tok::Number)
                error(QStringLiteral("expected a number after -"));
        }
        switch (m_tok.kind) {
        case Tok::Field:
            o.kind = Operand::Field;
            o.name = m_tok.text;
            break;
        case Tok::String:
            o.kind = Operand::String;
            o.str = m_tok.text;
            o.name = m_tok.text;
            break;
        case Tok::Number: {
            o.kind = Operand::Number;
            // The sign goes into name so that both conversions below see the signed value.
            o.name = negative ? QLatin1Char('-') + m_tok.text : m_tok.text;
            bool ok = false;
            o.inum = o.name.toLongLong(&ok);
            o.isInt = ok;
            o.num = o.name.toDouble();
            break;
        }
        case Tok::Ident:
            // TRUE, FALSE and NULL are literals only as bare identifiers; [TRUE] stays a field.
            if (isKeyword("TRUE") || isKeyword("FALSE")) {
                o.kind = Operand::Bool;
                o.boolean = isKeyword("TRUE");
                o.name = m_tok.text;
            } else if (isKeyword("NULL")) {
                o.kind = Operand::Null;
                o.name = m_tok.text;
            } else if (isKeyword("AND") || isKeyword("OR") || isKeyword("NOT") || isKeyword("IS")) {
                error(QStringLiteral("unexpected %1").arg(describe(m_tok)));
            } else {
                // Any other bare identifier is a field name, the same as its bracketed form.
                o.kind = Operand::Field;
                o.name = m_tok.text;
            }
            break;
        default:
            error(QStringLiteral("expected a field or a value but found %1").arg(describe(m_tok)));
        }
        next();
        return o;
    }

    QString m_s;
    int m_i = 0;
    int m_depth = 0; // NOTs and brackets open around the current token
    Token m_tok;
    std::function<void(const QString&)> m_fail;
};

// A literal as an integer-valued cell of a non-text field; false when it does not convert.
bool literalAsInt(const Operand& o, FieldType type, qint64* out, double* real, bool* isReal) {
    *isReal = false;
    // A date-time field accepts only a text literal, and only when TableCell::parseDateTime
    // accepts it.
    if (type == FieldType::DateTime) {
        return o.kind == Operand::String && TableCell::parseDateTime(o.str, out);
    }
    if (type == FieldType::Boolean) {
        if (o.kind == Operand::Bool) {
            *out = o.boolean ? 1 : 0;
            return true;
        }
        // Text literals are trimmed and lowercased, while other literals use their source text, so
        // 1 and 0 convert and 2 does not.
        QString s = o.kind == Operand::String ? o.str.trimmed().toLower() : o.name;
        if (s == QLatin1String("true") || s == QLatin1String("t") || s == QLatin1String("1") ||
            s == QLatin1String("yes") || s == QLatin1String("y")) {
            *out = 1;
            return true;
        }
        if (s == QLatin1String("false") || s == QLatin1String("f") || s == QLatin1String("0") ||
            s == QLatin1String("no") || s == QLatin1String("n")) {
            *out = 0;
            return true;
        }
        return false;
    }
    // For the remaining non-text types TRUE and FALSE count as 1 and 0.
    if (o.kind == Operand::Bool) {
        *out = o.boolean ? 1 : 0;
        return true;
    }
    // An integer is tried first: "42" becomes 42, "2.5" fails it and becomes the real 2.5, and
    // "abc" fails both; a non-finite real is refused.
    const QString s = o.kind == Operand::String ? o.str.trimmed() : o.name;
    bool ok = false;
    *out = s.toLongLong(&ok);
    if (ok)
        return true;
    *real = s.toDouble(&ok);
    if (ok && std::isfinite(*real)) {
        *isReal = true;
        return true;
    }
    return false;
}

} // namespace

// A blank or all-space text leaves m_root null, which makes isEmpty true and lets every row match.
FilterExpr::FilterExpr(const QString& text) : m_text(text) {
    if (text.trimmed().isEmpty())
        return;
    // The callback routes parse errors into fail, so a bad text throws out of this constructor.
    Parser parser(text, [this](const QString& detail) { fail(detail); });
    m_root = parser.parseAll();
}

FilterExpr::~FilterExpr() = default;

void FilterExpr::fail(const QString& detail) const {
    // A very long text is quoted by its start, so that the message stays readable.
    constexpr qsizetype kQuoted = 200;
    const QString quoted =
        m_text.size() > kQuoted ? m_text.left(kQuoted) + QStringLiteral("...") : m_text;
    throw DataSetError(QStringLiteral("Invalid filter \"%1\": %2").arg(quoted, detail));
}

// Names are matched case-insensitively; with two fields of the same lowercased name, insert keeps
// the later index.
void FilterExpr::bind(const QList<FieldDef>& defs) {
    QHash<QString, int> byName;
    for (int i = 0; i < defs.size(); ++i)
        byName.insert(defs.at(i).name.toLower(), i);
    auto fieldOf = [&](const Operand& o) {
        const int f = byName.value(o.name.toLower(), -1);
        if (f < 0)
            fail(QStringLiteral("unknown field %1 at position %2").arg(o.name).arg(o.pos));
        return f;
    };
    auto isText = [&](int f) { return TableCell::isText(defs.at(f).type); };

    // Recursion follows the tree, whose depth is capped by kMaxDepth because AND and OR chains are
    // flat.
    std::function<void(Node*)> bindNode = [&](Node* n) {
        if (n->kind == Node::Or || n->kind == Node::And || n->kind == Node::Not) {
            for (const std::unique_ptr<Node>& item : n->items)
                bindNode(item.get());
            return;
        }
        // Copies, so that the swap below leaves the parsed operands intact and a later bind starts
        // from the same text order.
        Operand a = n->a, b = n->b;
        Op op = n->op;
        n->fa = n->fb = -1;
        // On a literal the test is constant: NULL IS NULL holds, 5 IS NULL does not, and 5 IS NOT
        // NULL does.
        if (n->kind == Node::IsNull || n->kind == Node::NotNull) {
            if (a.kind == Operand::Field) {
                n->fa = fieldOf(a);
                n->eval = n->kind == Node::IsNull ? Node::EmptyText : Node::NonEmptyText;
            } else {
                n->eval = Node::Constant;
                n->constant = (a.kind == Operand::Null) == (n->kind == Node::IsNull);
            }
            return;
        }
        // Field on the left.
        if (a.kind != Operand::Field && b.kind == Operand::Field) {
            std::swap(a, b);
            op = flipped(op);
        }
        n->bop = op;
        // Both sides are literals, since a field on either side was moved left above.
        if (a.kind != Operand::Field) { // two literals
            n->eval = Node::Constant;
            // Any comparison involving NULL is false, even NULL = NULL.
            if (a.kind == Operand::Null || b.kind == Operand::Null) {
                n->constant = false;
            } else if (a.kind != Operand::String && b.kind != Operand::String) {
                // TRUE counts as 1 and FALSE as 0, so TRUE > 0 holds.
                const double x = a.kind == Operand::Bool ? a.boolean : a.num;
                const double y = b.kind == Operand::Bool ? b.boolean : b.num;
                n->constant = applyOp(op, x, y);
            } else {
                // With a text literal on either side the source texts are compared, so 10 < '9'
                // compares "10" with "9" and holds.
                n->constant = applyCmp(op, QString::compare(a.name, b.name));
            }
            return;
        }
        n->fa = fieldOf(a);
        const FieldType ta = defs.at(n->fa).type;
        // Two fields compare only when both are text, or both are non-text and agree on being
        // date-time; an integer field with a boolean field is allowed, but an integer field with a
        // date-time field is refused.
        if (b.kind == Operand::Field) {
            n->fb = fieldOf(b);
            const FieldType tb = defs.at(n->fb).type;
            if (isText(n->fa) && isText(n->fb)) {
                n->eval = Node::FieldsText;
            } else if (!isText(n->fa) && !isText(n->fb) &&
                       (ta == FieldType::DateTime) == (tb == FieldType::DateTime)) {
                n->eval = Node::FieldsInt;
            } else {
                fail(QStringLiteral("cannot compare %1 with %2 at position %3")
                         .arg(a.name, b.name)
                         .arg(a.pos));
            }
            return;
        }
        // = and <> against NULL or '' become null tests for a field of any type; an ordering
        // against NULL is refused, and against '' only a text field continues, to FieldText with
        // an empty ts.
        if (b.kind == Operand::Null || (b.kind == Operand::String && b.str.isEmpty())) {
            if (op == Op::Eq || op == Op::Ne) {
                n->eval = op == Op::Eq ? Node::EmptyText : Node::NonEmptyText;
                return;
            }
            if (b.kind == Operand::Null || !isText(n->fa))
                fail(QStringLiteral("cannot compare %1 with %2 at position %3")
                         .arg(a.name, b.kind == Operand::Null ? b.name : QStringLiteral("''"))
                         .arg(a.pos));
        }
        // The literal is compared as UTF-8 text: a number by its source text, so [Code] = 7
        // matches "7" but not "07", and TRUE as "True".
        if (isText(n->fa)) {
            n->eval = Node::FieldText;
            if (b.kind == Operand::Bool)
                n->ts = b.boolean ? QByteArrayLiteral("True") : QByteArrayLiteral("False");
            else
                n->ts = (b.kind == Operand::String ? b.str : b.name).toUtf8();
            return;
        }
        qint64 iv = 0;
        double dv = 0;
        bool real = false;
        if (!literalAsInt(b, ta, &iv, &dv, &real))
            fail(QStringLiteral("%1 does not fit field %2 at position %3")
                     .arg(b.kind == Operand::String ? QLatin1Char('\'') + b.str + QLatin1Char('\'')
                                                    : b.name,
                          a.name)
                     .arg(b.pos));
        // FieldReal compares the integer cell as a double, so [Qty] < 2.5 holds for 2 and not for
        // 3.
        n->eval = real ? Node::FieldReal : Node::FieldInt;
        n->ti = iv;
        n->td = dv;
    };
    if (m_root)
        bindNode(m_root.get());
    // Set only once every leaf has bound without an error, or when there is no tree.
    m_bound = true;
}

namespace {

// Code point order: UTF-8 compares bytewise.
inline int compareUtf8(QByteArrayView a, QByteArrayView b) {
    // The common prefix is compared first, then the shorter text sorts first, so "ab" < "abc".
    const qsizetype n = std::min(a.size(), b.size());
    const int c = n ? std::memcmp(a.data(), b.data(), size_t(n)) : 0;
    if (c)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Or and And stop at the first deciding term through any_of and all_of.
bool evaluate(const FilterExpr::Node* n, const TableStore& st, int slot) {
    using N = FilterExpr::Node;
    switch (n->kind) {
    case N::Or:
        return std::any_of(n->items.begin(), n->items.end(),
                           [&](const auto& item) { return evaluate(item.get(), st, slot); });
    case N::And:
        return std::all_of(n->items.begin(), n->items.end(),
                           [&](const auto& item) { return evaluate(item.get(), st, slot); });
    case N::Not:
        return !evaluate(n->items.front().get(), st, slot);
    default:
        break;
    }
    switch (n->eval) {
    case N::Constant:
        return n->constant;
    case N::EmptyText: // empty text is stored as null
        return st.isNull(slot, n->fa);
    case N::NonEmptyText:
        return !st.isNull(slot, n->fa);
    case N::FieldText:
        // A null cell fails every comparison against a literal, even <>, so [F] <> 'x' is false
        // for null.
        return !st.isNull(slot, n->fa) &&
               applyCmp(n->bop, compareUtf8(st.text(slot, n->fa), n->ts));
    case N::FieldInt:
        return !st.isNull(slot, n->fa) && applyOp(n->bop, st.integer(slot, n->fa), n->ti);
    case N::FieldReal:
        return !st.isNull(slot, n->fa) && applyOp(n->bop, double(st.integer(slot, n->fa)), n->td);
    case N::FieldsText:
        return !st.isNull(slot, n->fa) && !st.isNull(slot, n->fb) &&
               applyCmp(n->bop, compareUtf8(st.text(slot, n->fa), st.text(slot, n->fb)));
    case N::FieldsInt:
        // Both cells must be non-null; otherwise the comparison is false whatever the operator.
        return !st.isNull(slot, n->fa) && !st.isNull(slot, n->fb) &&
               applyOp(n->bop, st.integer(slot, n->fa), st.integer(slot, n->fb));
    }
    // Reached only for an Eval value outside the enumerators.
    return false;
}

} // namespace

// An empty filter passes every row; otherwise bind must have run first, which Q_ASSERT checks in
// debug builds only.
bool FilterExpr::matches(const TableStore& store, int slot) const {
    if (!m_root)
        return true;
    Q_ASSERT(m_bound);
    return evaluate(m_root.get(), store, slot);
}
