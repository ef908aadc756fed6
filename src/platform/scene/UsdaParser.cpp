/*
 * Turns the text of a layer into a flat list of prims by recursive descent with one token of
 * lookahead. UsdaParser::parse checks the size and the header, then a Parser pulls tokens one at a
 * time from its Tokenizer and appends prims and properties to the caller's layer as it goes; prims
 * refer to one another by index. Parser methods share a convention: the construct's first token is
 * current on entry, and on success the token after it is current. A failure writes its reason to
 * the shared error string and returns false up through the callers, after which parse empties the
 * layer again.
 */
#include "UsdaParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace usdaparser {

// The kind says which field counts: punctuation fills only `punctuation`, End fills neither, and
// the others fill `text`. The line is the one the token starts on, even for a string that runs
// over several.
struct Token {
    enum class Kind { End, Identifier, Number, String, Path, Asset, Punctuation };
    Kind kind = Kind::End;
    QByteArray text; // identifier, number, or the contents of a string, path or asset
    char punctuation = 0;
    int line = 0;
};

// Splits the text into tokens; the first error stops it.
class Tokenizer {
public:
    explicit Tokenizer(const QByteArray &text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}

    // Skips to the next token and recognises it by its first character. Reaching the end is a
    // success that yields End, and asking again yields End again, so false means malformed text
    // only.
    bool next(Token *t, QString *error)
    {
        skipSpaceAndComments();
        t->line = m_line;
        t->text.clear();
        t->punctuation = 0;
        if (m_p >= m_end) {
            t->kind = Token::Kind::End;
            return true;
        }
        const char c = *m_p;
        // Colons and dots belong to an identifier once it has begun, so
        // "inputs:diffuseColor.connect" arrives as one token and can be stored as a property name
        // unsplit.
        if (isIdentifierStart(c)) {
            const char *s = m_p;
            while (m_p < m_end && isIdentifierChar(*m_p))
                ++m_p;
            t->kind = Token::Kind::Identifier;
            t->text = QByteArray(s, m_p - s);
            return true;
        }
        // A sign or dot opens a number only when a digit, a dot, "i" or "n" follows, which lets
        // "-inf" and "-nan" through as numbers. Unsigned "inf" and "nan" have already been taken
        // as identifiers above, and value() turns them into numbers.
        if (isDigit(c) || ((c == '-' || c == '+' || c == '.') && m_p + 1 < m_end && (isDigit(m_p[1]) || m_p[1] == '.' || m_p[1] == 'i' || m_p[1] == 'n'))) {
            const char *s = m_p++;
            // Takes more than a number may hold and leaves the judging to value(). A sign
            // continues the token only after an exponent letter: "1e-5" is one token, "1-5" is 1
            // and then -5, and "12abc" stays whole so that it is refused rather than split.
            while (m_p < m_end && (isDigit(*m_p) || isLetter(*m_p) || *m_p == '.' || ((*m_p == '-' || *m_p == '+') && (m_p[-1] == 'e' || m_p[-1] == 'E'))))
                ++m_p;
            t->kind = Token::Kind::Number;
            t->text = QByteArray(s, m_p - s);
            return true;
        }
        if (c == '"' || c == '\'')
            return string(t, error);
        if (c == '<')
            return delimited(t, '>', Token::Kind::Path, error);
        if (c == '@') {
            if (m_end - m_p >= 3 && m_p[1] == '@' && m_p[2] == '@')
                return tripleAsset(t, error);
            return delimited(t, '@', Token::Kind::Asset, error);
        }
        // strchr also matches the zero that ends its list, so without the test on c a zero byte in
        // the text would pass as punctuation.
        if (std::strchr("()[]{}=,;:&", c) && c != 0) {
            ++m_p;
            t->kind = Token::Kind::Punctuation;
            t->punctuation = c;
            return true;
        }
        *error = QStringLiteral("line %1: unexpected character “%2”").arg(m_line).arg(QChar::fromLatin1(c));
        return false;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isIdentifierStart(char c) { return isLetter(c) || c == '_'; }
    static bool isIdentifierChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || c == ':' || c == '.'; }

    // A comment stops before its newline, which the next round then counts; swallowing it here
    // would put later line numbers off.
    void skipSpaceAndComments()
    {
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '\n') {
                ++m_line, ++m_p;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++m_p;
            } else if (c == '#') {
                while (m_p < m_end && *m_p != '\n')
                    ++m_p;
            } else {
                break;
            }
        }
    }

    // Reads a string in either quote character, plain or tripled, with its escapes resolved. A
    // plain string must close on its own line; a tripled one may span lines, so the error names
    // the line where it opened, not where the text ran out.
    bool string(Token *t, QString *error)
    {
        const char quote = *m_p;
        const bool triple = m_end - m_p >= 3 && m_p[1] == quote && m_p[2] == quote;
        const int startLine = m_line;
        m_p += triple ? 3 : 1;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == quote && (!triple || (m_end - m_p >= 3 && m_p[1] == quote && m_p[2] == quote))) {
                m_p += triple ? 3 : 1;
                t->kind = Token::Kind::String;
                return true;
            }
            if (c == '\n') {
                if (!triple)
                    break;
                ++m_line;
            }
            // Both characters of an escape are consumed together, so an escaped quote does not
            // reach the closing test above. Besides \n and \t, the character after the backslash
            // stands for itself.
            if (c == '\\' && m_p + 1 < m_end) {
                const char e = m_p[1];
                t->text.append(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                m_p += 2;
                continue;
            }
            t->text.append(c);
            ++m_p;
        }
        *error = QStringLiteral("line %1: a string does not end").arg(startLine);
        return false;
    }

    bool delimited(Token *t, char close, Token::Kind kind, QString *error)
    {
        const char *s = ++m_p;
        while (m_p < m_end && *m_p != close && *m_p != '\n')
            ++m_p;
        if (m_p >= m_end || *m_p != close) {
            *error = QStringLiteral("line %1: a %2 does not end").arg(m_line).arg(kind == Token::Kind::Path ? QStringLiteral("path") : QStringLiteral("file name"));
            return false;
        }
        t->kind = kind;
        t->text = QByteArray(s, m_p - s);
        ++m_p;
        return true;
    }

    // The tripled form lets a file name contain one or two "@" in a row. The loop can end at the
    // closing marks, at a newline or with fewer than three characters left; the check after it
    // accepts only the first.
    bool tripleAsset(Token *t, QString *error)
    {
        m_p += 3;
        const char *s = m_p;
        while (m_end - m_p >= 3 && !(m_p[0] == '@' && m_p[1] == '@' && m_p[2] == '@')) {
            if (*m_p == '\n')
                break;
            ++m_p;
        }
        if (m_end - m_p < 3 || *m_p != '@') {
            *error = QStringLiteral("line %1: a file name does not end").arg(m_line);
            return false;
        }
        t->kind = Token::Kind::Asset;
        t->text = QByteArray(s, m_p - s);
        m_p += 3;
        return true;
    }

    // Points into the caller's bytes, which must stay unchanged while the tokenizer is in use.
    // Token texts are copies and do not depend on them.
    const char *m_p;
    const char *m_end;
    int m_line = 1;
};

// Holds the one current token and the counters for the layer-wide limits. There is no
// backtracking: the current token alone decides which method reads on.
class Parser {
public:
    Parser(const QByteArray &text, UsdaLayer *layer, QString *error) : m_tokens(text), m_layer(layer), m_error(error) {}

    bool parseLayer()
    {
        if (!advance())
            return false;
        if (isPunctuation('(') && !metadata(true, nullptr))
            return false;
        while (m_token.kind != Token::Kind::End) {
            if (isPunctuation(';')) {
                if (!advance())
                    return false;
                continue;
            }
            int index = -1;
            if (!prim(-1, 0, &index))
                return false;
            if (index >= 0)
                m_layer->roots.push_back(index);
        }
        return true;
    }

private:
    // Returns false so that callers can write `return fail(…)`. Without a line it uses the current
    // token's; prim() passes its own, so that an unclosed prim is reported where it opened and not
    // at the end of the text.
    bool fail(const QString &what, int line = -1)
    {
        *m_error = QStringLiteral("line %1: %2").arg(line < 0 ? m_token.line : line).arg(what);
        return false;
    }
    bool advance() { return m_tokens.next(&m_token, m_error); }
    bool isPunctuation(char c) const { return m_token.kind == Token::Kind::Punctuation && m_token.punctuation == c; }
    bool isIdentifier(const char *word) const { return m_token.kind == Token::Kind::Identifier && m_token.text == word; }
    bool expect(char c)
    {
        if (!isPunctuation(c))
            return fail(QStringLiteral("“%1” expected").arg(QChar::fromLatin1(c)));
        return advance();
    }

    // Reads a value into `out`, flattening tuples and arrays; `depth` counts brackets.
    bool value(UsdaValue *out, int depth)
    {
        // The outermost value is at depth 0: in an array of matrices the array is 0, a matrix 1, a
        // row 2 and its numbers 3. The limit bounds the recursion however deeply the text nests.
        if (depth > UsdaParser::kMaximumValueDepth)
            return fail(QStringLiteral("values nest deeper than %1 levels").arg(UsdaParser::kMaximumValueDepth));
        using K = UsdaValue::Kind;
        // The first element settles the kind; a later one of another kind turns the whole value to
        // Unsupported, and it stays so. Reading goes on regardless, so the syntax is still
        // checked.
        const auto take = [&](K kind) {
            if (out->kind == K::None)
                out->kind = kind;
            else if (out->kind != kind)
                out->kind = K::Unsupported;
        };
        switch (m_token.kind) {
        case Token::Kind::Number: {
            double v = 0;
            const char *b = m_token.text.constData(), *e = b + m_token.text.size();
            if (*b == '+')
                ++b;
            // from_chars takes no leading plus, hence the skip above. It must consume the token to
            // its end, which refuses "12abc", and a number outside a double's range such as 1e999
            // is refused through r.ec.
            const auto r = std::from_chars(b, e, v);
            if (r.ec != std::errc() || r.ptr != e)
                return fail(QStringLiteral("“%1” is not a number").arg(QString::fromLatin1(m_token.text)));
            return number(out, v) && advance();
        }
        case Token::Kind::Identifier: {
            const QByteArray &w = m_token.text;
            // Booleans become 1 and 0, so readers of a flag test it as a number.
            if (w == "true" || w == "false")
                return number(out, w == "true" ? 1 : 0) && advance();
            if (w == "inf" || w == "nan")
                return number(out, w == "inf" ? INFINITY : NAN) && advance();
            // None leaves the kind as it was, so a property set to None looks like one declared
            // without a value.
            if (w != "None") {
                take(K::Tokens);
                if (!string(out))
                    return false;
            }
            return advance();
        }
        case Token::Kind::String: take(K::Strings); return string(out) && advance();
        case Token::Kind::Path: take(K::Paths); return string(out) && advance();
        case Token::Kind::Asset: take(K::Assets); return string(out) && advance();
        case Token::Kind::Punctuation:
            if (m_token.punctuation == '(' || m_token.punctuation == '[') {
                const char close = m_token.punctuation == '(' ? ')' : ']';
                const bool tuple = close == ')';
                if (!advance())
                    return false;
                int count = 0;
                // Tells innermost tuples from outer ones: an innermost tuple adds as many numbers
                // as it has elements. In ((1, 0), (0, 1)) each row adds 2 for 2 elements, giving
                // tupleSize 2, while the outer tuple adds 4 for 2 and is passed over.
                const size_t numbersBefore = out->numbers.size();
                while (!isPunctuation(close)) {
                    if (!value(out, depth + 1))
                        return false;
                    ++count;
                    // The loop tests for the closing bracket again after a comma, so a trailing
                    // comma as in "(1, 2,)" is accepted.
                    if (isPunctuation(',')) {
                        if (!advance())
                            return false;
                    } else if (!isPunctuation(close)) {
                        return fail(QStringLiteral("“,” or “%1” expected").arg(QChar::fromLatin1(close)));
                    }
                }
                // The innermost tuples' size: the same for every tuple, or −1.
                if (tuple && count > 0 && out->numbers.size() - numbersBefore == size_t(count)) {
                    if (out->tupleSize == 0)
                        out->tupleSize = count;
                    else if (out->tupleSize != count)
                        out->tupleSize = -1;
                }
                return advance();
            }
            if (m_token.punctuation == '{') {
                // A dictionary, such as the time samples of an attribute, is stepped over without
                // being stored.
                out->kind = K::Unsupported;
                return skipBalanced();
            }
            return fail(QStringLiteral("a value expected"));
        case Token::Kind::End: return fail(QStringLiteral("the text ends where a value was expected"));
        }
        return false;
    }

    bool number(UsdaValue *out, double v)
    {
        if (out->kind == UsdaValue::Kind::None)
            out->kind = UsdaValue::Kind::Numbers;
        else if (out->kind != UsdaValue::Kind::Numbers)
            out->kind = UsdaValue::Kind::Unsupported;
        // Counts across the whole layer, metadata and discarded values included. At 8 bytes a
        // double, the limit of 33,554,432 numbers comes to 256 MB of values.
        if (++m_numbers > UsdaParser::kMaximumNumbers)
            return fail(QStringLiteral("more than %1 numbers").arg(UsdaParser::kMaximumNumbers));
        out->numbers.push_back(v);
        return true;
    }

    bool string(UsdaValue *out)
    {
        if (++m_strings > UsdaParser::kMaximumStrings)
            return fail(QStringLiteral("more than %1 strings").arg(UsdaParser::kMaximumStrings));
        out->strings.append(QString::fromUtf8(m_token.text));
        return true;
    }

    // Past a bracketed group starting at the current token, whatever it holds.
    bool skipBalanced()
    {
        // The closing brackets still owed, innermost last. After "{ (" it holds } and ), so a ] is
        // refused as a mismatch. Brackets inside strings do not count, since the tokenizer
        // delivers a string as one token.
        std::vector<char> open;
        do {
            if (m_token.kind == Token::Kind::End)
                return fail(QStringLiteral("the text ends inside brackets"));
            if (m_token.kind == Token::Kind::Punctuation) {
                const char c = m_token.punctuation;
                if (c == '(' || c == '[' || c == '{') {
                    if (open.size() >= size_t(UsdaParser::kMaximumPrimDepth))
                        return fail(QStringLiteral("brackets nest deeper than %1 levels").arg(UsdaParser::kMaximumPrimDepth));
                    open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
                } else if (c == ')' || c == ']' || c == '}') {
                    if (open.empty() || open.back() != c)
                        return fail(QStringLiteral("“%1” does not match its bracket").arg(QChar::fromLatin1(c)));
                    open.pop_back();
                }
            }
            if (!advance())
                return false;
        } while (!open.empty());
        return true;
    }

    // "( … )": entries "key = value", list edits ("prepend key = value"), doc strings.
    // The layer's own metadata gives upAxis and metersPerUnit; a property's, interpolation.
    bool metadata(bool layer, QString *interpolation)
    {
        if (!expect('('))
            return false;
        while (!isPunctuation(')')) {
            if (m_token.kind == Token::Kind::End)
                return fail(QStringLiteral("the text ends inside metadata"));
            if (m_token.kind == Token::Kind::String || isPunctuation(';') || isPunctuation(',')) {
                if (!advance())
                    return false;
                continue;
            }
            if (m_token.kind != Token::Kind::Identifier)
                return fail(QStringLiteral("a metadata name expected"));
            // A copy, since advance() overwrites the current token.
            QByteArray key = m_token.text;
            if (!advance())
                return false;
            if (key == "prepend" || key == "append" || key == "add" || key == "delete" || key == "reorder") {
                if (m_token.kind != Token::Kind::Identifier)
                    return fail(QStringLiteral("a metadata name expected"));
                key = m_token.text;
                if (!advance())
                    return false;
            }
            if (!isPunctuation('='))
                continue; // a bare name
            if (!advance())
                return false;
            // Values are parsed whatever the key, to find where the entry ends and to check its
            // syntax; only the three keys below are kept.
            UsdaValue v;
            if (!value(&v, 0))
                return false;
            if (layer && key == "upAxis" && !v.strings.isEmpty())
                m_layer->upAxis = v.strings.first();
            if (layer && key == "metersPerUnit" && v.isNumbers() && v.numbers.size() == 1)
                m_layer->metersPerUnit = v.numbers.front();
            if (interpolation && key == "interpolation" && !v.strings.isEmpty())
                *interpolation = v.strings.first();
        }
        return advance();
    }

    // Reads one prim and, by recursion, the prims inside it. Top-level prims are at depth 0, so
    // depths 0 to 63 are accepted. On success `index` is the prim's place in the layer's list.
    bool prim(int parent, int depth, int *index)
    {
        if (!(isIdentifier("def") || isIdentifier("over") || isIdentifier("class")))
            return fail(QStringLiteral("“def”, “over” or “class” expected"));
        if (depth >= UsdaParser::kMaximumPrimDepth)
            return fail(QStringLiteral("prims nest deeper than %1 levels").arg(UsdaParser::kMaximumPrimDepth));
        if (m_layer->prims.size() >= UsdaParser::kMaximumPrims)
            return fail(QStringLiteral("more than %1 prims").arg(UsdaParser::kMaximumPrims));
        UsdaPrim p;
        p.specifier = QString::fromLatin1(m_token.text);
        p.line = m_token.line;
        p.parent = parent;
        if (!advance())
            return false;
        if (m_token.kind == Token::Kind::Identifier) {
            p.typeName = QString::fromUtf8(m_token.text);
            if (!advance())
                return false;
        }
        if (m_token.kind != Token::Kind::String || m_token.text.isEmpty() || m_token.text.contains('/'))
            return fail(QStringLiteral("a prim name expected"));
        p.name = QString::fromUtf8(m_token.text);
        p.path = (parent < 0 ? QString() : m_layer->prims[size_t(parent)].path) + QLatin1Char('/') + p.name;
        if (!advance())
            return false;
        if (isPunctuation('(') && !metadata(false, nullptr))
            return false;
        if (!expect('{'))
            return false;
        // The prim goes into the list before its body is read, so parents precede their children
        // and a child can take its path from here. Children grow the same vector, which may move
        // its elements; the prim is therefore reached by index throughout, and a reference kept
        // across prim() would dangle.
        const int self = int(m_layer->prims.size());
        m_layer->prims.push_back(std::move(p));
        while (!isPunctuation('}')) {
            if (m_token.kind == Token::Kind::End)
                return fail(QStringLiteral("the prim “%1” does not end").arg(m_layer->prims[size_t(self)].name),
                            m_layer->prims[size_t(self)].line);
            if (isPunctuation(';')) {
                if (!advance())
                    return false;
            } else if (isIdentifier("def") || isIdentifier("over") || isIdentifier("class")) {
                int child = -1;
                if (!prim(self, depth + 1, &child))
                    return false;
                m_layer->prims[size_t(self)].children.push_back(child);
            } else if (isIdentifier("variantSet")) {
                // variantSet "name" = { "a" { … } … }: variants are not composed.
                if (!advance() || m_token.kind != Token::Kind::String || !advance() || !expect('='))
                    return fail(QStringLiteral("a variant set expected"));
                if (!isPunctuation('{'))
                    return fail(QStringLiteral("“{” expected"));
                if (!skipBalanced())
                    return false;
            } else if (isIdentifier("reorder")) {
                // reorder nameChildren = [...] / reorder properties = [...]
                if (!advance() || !advance() || !expect('='))
                    return false;
                UsdaValue ignored;
                if (!value(&ignored, 0))
                    return false;
            } else if (!property(self)) {
                return false;
            }
        }
        *index = self;
        return advance();
    }

    // Reads one attribute or relationship and attaches it to the prim at that index. Value and
    // metadata are optional: `token outputs:surface` alone is a property whose kind is None. An
    // empty array "[]" also leaves the kind None, as no element was there to set it.
    bool property(int prim)
    {
        if (m_properties >= UsdaParser::kMaximumProperties)
            return fail(QStringLiteral("more than %1 properties").arg(UsdaParser::kMaximumProperties));
        ++m_properties;
        UsdaProperty p;
        p.line = m_token.line;
        // Qualifiers and list edits before the type.
        while (isIdentifier("custom") || isIdentifier("uniform") || isIdentifier("varying") || isIdentifier("config")
               || isIdentifier("prepend") || isIdentifier("append") || isIdentifier("add") || isIdentifier("delete")) {
            if (!advance())
                return false;
        }
        if (m_token.kind != Token::Kind::Identifier)
            return fail(QStringLiteral("a property expected"));
        p.typeName = QString::fromUtf8(m_token.text);
        if (!advance())
            return false;
        if (isPunctuation('[')) {
            if (!advance() || !expect(']'))
                return fail(QStringLiteral("“[]” expected after the type"));
            p.isArray = true;
        }
        if (m_token.kind != Token::Kind::Identifier)
            return fail(QStringLiteral("a property name expected after “%1”").arg(p.typeName));
        // The suffix stays part of the name, so "xformOp:translate.timeSamples" is a different
        // property from "xformOp:translate" and does not answer a lookup of it.
        p.name = QString::fromUtf8(m_token.text);
        if (!advance())
            return false;
        if (isPunctuation('=')) {
            if (!advance() || !value(&p.value, 0))
                return false;
        }
        if (isPunctuation('(') && !metadata(false, &p.interpolation))
            return false;
        m_layer->prims[size_t(prim)].properties.push_back(std::move(p));
        return true;
    }

    Tokenizer m_tokens;
    Token m_token;
    UsdaLayer *m_layer;
    QString *m_error;
    size_t m_numbers = 0, m_strings = 0, m_properties = 0;
};

} // namespace usdaparser

bool UsdaParser::isBinaryLayer(const QByteArray &bytes)
{
    return bytes.startsWith("PXR-USDC");
}

// Clears the layer first and again on failure, so the caller gets either a complete layer or an
// empty one. `layer` must not be null; `error` may be.
bool UsdaParser::parse(const QByteArray &text, UsdaLayer *layer, QString *error)
{
    QString reason;
    QString &e = error ? *error : reason;
    *layer = UsdaLayer();
    if (text.size() > kMaximumBytes) {
        e = QStringLiteral("the layer is larger than %1 MB").arg(kMaximumBytes >> 20);
        return false;
    }
    // "#usda 1.0" opens every text layer.
    if (!text.startsWith("#usda ")) {
        e = QStringLiteral("line 1: this is not a USDA layer (it does not begin with “#usda”)");
        return false;
    }
    // The header line is still in the text; the tokenizer reads it as a comment, which keeps line
    // numbers those of the whole text.
    usdaparser::Parser parser(text, layer, &e);
    if (!parser.parseLayer()) {
        *layer = UsdaLayer();
        return false;
    }
    return true;
}
