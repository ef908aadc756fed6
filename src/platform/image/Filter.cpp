/*
 * Holds a filter's inputs and their current values, and checks each value before it is stored.
 * Declared inputs give the keys, classes and defaults, from which an attribute map is built on
 * demand and cached until the next declaration. Writes go through acceptedValue() and then
 * setValue(), which signals changes. Reads go through valueInForce(), where values from frame
 * scopes open on the calling thread take precedence over the stored ones.
 */
#include "Filter.h"

#include "AffineTransform.h"
#include "FilterRegistry.h"
#include "Vector.h"

#include <QDebug>
#include <cmath>

namespace {

// Goes by the held type, not by convertibility: a string such as "1.5" is refused although
// QVariant could convert it, while a bool counts as a number.
bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Types must match exactly, since nothing is converted here. An empty class name accepts any
// value.
bool fitsClass(const QVariant &v, const QString &className)
{
    if (className.isEmpty())
        return true;
    if (className == QLatin1String(kClassNumber))
        return isNumeric(v);
    if (className == QLatin1String(kClassImage))
        return v.typeId() == qMetaTypeId<Image>();
    if (className == QLatin1String(kClassColor))
        return v.typeId() == qMetaTypeId<Color>();
    if (className == QLatin1String(kClassVector))
        return v.typeId() == qMetaTypeId<Vector>();
    if (className == QLatin1String(kClassAffineTransform))
        return v.typeId() == qMetaTypeId<AffineTransform>();
    if (className == QLatin1String(kClassData))
        return v.typeId() == QMetaType::QByteArray;
    if (className == QLatin1String(kClassString))
        return v.typeId() == QMetaType::QString;
    return true; // a class the engine does not know: the filter checks it itself
}

} // namespace

Filter::Filter(QObject *parent) : QObject(parent) {}

Filter::~Filter() = default;

std::unique_ptr<Filter> Filter::filterWithName(const QString &name)
{
    return FilterRegistry::createFilter(name);
}

void Filter::declareInputs(const QList<FilterInput> &inputs)
{
    for (const FilterInput &in : inputs)
        declareInput(in);
}

// Declaring a key again replaces the entry in place, so it keeps its position in inputKeys(). A
// valid default overwrites the current value without emitting valueChanged; without one, the
// current value stays.
void Filter::declareInput(const FilterInput &input)
{
    {
        // The cached attributes describe the old inputs, so they are dropped and rebuilt by the
        // next customAttributes() call.
        const QMutexLocker locker(&m_declaredAttributesLock);
        m_declaredAttributes.reset();
    }
    for (FilterInput &existing : m_inputs) {
        if (existing.key == input.key) {
            existing = input;
            if (input.defaultValue.isValid())
                m_values.insert(input.key, input.defaultValue);
            return;
        }
    }
    m_inputs.append(input);
    if (input.defaultValue.isValid())
        m_values.insert(input.key, input.defaultValue);
}

// The declared inputs are searched first, then the attribute map. An empty answer means no class
// is known, which fitsClass() takes as no restriction.
QString Filter::classOfKey(const QString &key) const
{
    for (const FilterInput &in : m_inputs)
        if (in.key == key)
            return in.className;
    const QVariant custom = customAttributes().value(key);
    if (custom.typeId() == QMetaType::QVariantMap)
        return custom.toMap().value(kCIAttributeClass).toString();
    return {};
}

// An empty optional means the value is refused, whereas an optional holding an invalid QVariant is
// accepted and tells setValue() to clear the key.
std::optional<QVariant> Filter::acceptedValue(const QString &key, const QVariant &value) const
{
    bool known = false;
    for (const FilterInput &in : m_inputs)
        known = known || in.key == key;
    if (!known)
        known = customAttributes().value(key).typeId() == QMetaType::QVariantMap || inputKeys().contains(key);
    const bool undeclared = !known && acceptsUndeclaredKey(key);
    if (!known && !undeclared) {
        qWarning() << "Filter" << m_name << ": no input named" << key << "- ignored";
        return std::nullopt;
    }
    QVariant stored = value;
    // Invalid and null values skip the class check, so an input of any class can be cleared. Keys
    // let in by acceptsUndeclaredKey() have no class to check against.
    if (!undeclared && value.isValid() && !value.isNull()) {
        const QString cls = classOfKey(key);
        if (!fitsClass(value, cls)) {
            qWarning() << "Filter" << m_name << ": value of type" << value.typeName() << "for" << key << "(" << cls
                       << ") - ignored";
            return std::nullopt;
        }
        if (cls == QLatin1String(kClassNumber) && !std::isfinite(value.toDouble())) {
            // A NaN or infinity would poison the whole picture; the input's default stands in.
            stored = customAttributes().value(key).toMap().value(kCIAttributeDefault);
        }
    }
    return stored;
}

// Returns whether the value was accepted, not whether it changed anything: setting an equal value
// again gives true with no signal.
bool Filter::setValue(const QString &key, const QVariant &value)
{
    const std::optional<QVariant> accepted = acceptedValue(key, value);
    if (!accepted)
        return false;
    const QVariant &stored = *accepted;
    const QVariant old = m_values.value(key);
    if (!stored.isValid())
        m_values.remove(key);
    else
        m_values.insert(key, stored);
    // QVariant can compare numbers of different types as equal, for instance int 1 and double 1.0,
    // so the type is compared too. The signal comes after the store, so a directly connected slot
    // reads the new value.
    if (old != stored || old.typeId() != stored.typeId())
        emit valueChanged(key);
    return true;
}

bool Filter::acceptsUndeclaredKey(const QString &) const
{
    return false;
}

namespace {

// The scopes open on this thread, innermost first (each holds the one it was opened in).
thread_local const Filter::FrameScope *t_innermostFrameScope = nullptr;

} // namespace

// Only pointers are kept, so the filter and the map must outlive the scope.
Filter::FrameScope::FrameScope(const Filter &filter, const QVariantMap &values)
    : m_filter(&filter), m_values(&values), m_outer(t_innermostFrameScope)
{
    t_innermostFrameScope = this;
}

Filter::FrameScope::~FrameScope()
{
    // Scopes must end in reverse order of opening and on the thread that opened them, or the chain
    // would point at a scope that is gone.
    t_innermostFrameScope = m_outer;
}

// Searches from the innermost scope outwards, passing over scopes of other filters. If an inner
// scope of this filter lacks the key but an outer one has it, the outer value wins over the stored
// one. A key present with an invalid value still hides what lies behind it.
QVariant Filter::valueInForce(const QString &key) const
{
    for (const FrameScope *scope = t_innermostFrameScope; scope; scope = scope->m_outer) {
        if (scope->m_filter != this)
            continue;
        const auto found = scope->m_values->constFind(key);
        if (found != scope->m_values->constEnd())
            return *found;
    }
    return m_values.value(key);
}

QVariant Filter::valueForKey(const QString &key) const
{
    // The output image is asked for on each read, not looked up among the values; a null image
    // becomes an invalid QVariant.
    if (key == QLatin1String(kCIOutputImageKey)) {
        const Image out = outputImage();
        return out.isNull() ? QVariant() : QVariant::fromValue(out);
    }
    return valueInForce(key);
}

Image Filter::imageForKey(const QString &key) const
{
    const QVariant v = valueInForce(key);
    return v.typeId() == qMetaTypeId<Image>() ? v.value<Image>() : Image();
}

double Filter::numberForKey(const QString &key, double fallback) const
{
    const QVariant v = valueInForce(key);
    return isNumeric(v) ? v.toDouble() : fallback;
}

const FilterInput *Filter::declaredInput(const QString &key) const
{
    for (const FilterInput &in : m_inputs)
        if (in.key == key)
            return &in;
    return nullptr;
}

// Falls back to the declared default, or to 0 when the key is undeclared or its default is not a
// number.
double Filter::numberOrDefault(const QString &key) const
{
    const FilterInput *in = declaredInput(key);
    return numberForKey(key, in && isNumeric(in->defaultValue) ? in->defaultValue.toDouble() : 0.0);
}

// The comparison is exact, with no tolerance. An input without a numeric identity value, or whose
// value in force is not a number, is never at identity.
bool Filter::isAtIdentity(const QString &key) const
{
    const FilterInput *in = declaredInput(key);
    const QVariant v = valueInForce(key);
    return in && isNumeric(in->identityValue) && isNumeric(v) && v.toDouble() == in->identityValue.toDouble();
}

QVariantMap Filter::customAttributes() const
{
    const QMutexLocker locker(&m_declaredAttributesLock);
    if (!m_declaredAttributes) {
        QVariantMap m;
        for (const FilterInput &in : m_inputs)
            m.insert(in.key, in.attributes());
        m_declaredAttributes = std::move(m);
    }
    // Returned by value while the lock is held, so the caller's map stays intact if a later
    // declaration resets the cache.
    return *m_declaredAttributes;
}

// Later inserts win: the filter's own attributes replace the class's, and the filter name replaces
// both. The display name is filled in only when neither supplied one.
QVariantMap Filter::attributes() const
{
    QVariantMap m = FilterRegistry::classAttributes(m_name);
    const QVariantMap custom = customAttributes();
    for (auto it = custom.begin(); it != custom.end(); ++it)
        m.insert(it.key(), it.value());
    m.insert(kCIAttributeFilterName, m_name);
    if (!m.contains(kCIAttributeFilterDisplayName))
        m.insert(kCIAttributeFilterDisplayName, m_name);
    return m;
}

QString Filter::displayName() const
{
    // The class attributes answer without building the inputs' dictionaries; only a filter
    // registered without a display name (one its panel makes directly) needs its own.
    QString name = FilterRegistry::classAttributes(m_name).value(kCIAttributeFilterDisplayName).toString();
    if (name.isEmpty())
        name = customAttributes().value(kCIAttributeFilterDisplayName).toString();
    return name.isEmpty() ? m_name : name;
}

QStringList Filter::inputKeys() const
{
    QStringList keys;
    for (const FilterInput &in : m_inputs)
        keys.append(in.key);
    if (!keys.isEmpty())
        return keys;
    // Keys from the attribute map come out sorted, since QVariantMap is ordered by key, whereas
    // declared inputs keep their declaration order.
    const QVariantMap custom = customAttributes();
    for (auto it = custom.begin(); it != custom.end(); ++it)
        if (it.key().startsWith(QLatin1String("input")))
            keys.append(it.key());
    return keys;
}

void Filter::setDefaults()
{
    const QVariantMap custom = customAttributes();
    for (const QString &key : inputKeys()) {
        const QVariantMap attrs = custom.value(key).toMap();
        // Going through setValue() means each input that changes emits valueChanged. A key without
        // a default yields an invalid value here, which removes what was stored.
        setValue(key, attrs.value(kCIAttributeDefault));
    }
}
