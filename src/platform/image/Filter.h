#pragma once

#include "FilterInput.h"
#include "Image.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

// Base of every filter: the engine's built-ins and the program's effects. A filter holds
// its input values by key and builds a lazy output image from them; it is not thread-safe
// (a graph it made is).
//
// Inputs are declared with declareInputs() in the subclass constructor, which also sets
// their defaults. setValue checks the key and the value's type against the declaration:
// unknown keys and wrong types are ignored with a warning (unless the subclass accepts
// undeclared keys, see acceptsUndeclaredKey); a non-finite number counts as the input's
// default; an invalid QVariant clears the input. A missing input image gives a null output
// image. No exceptions.
//
// Ownership: Filter::filterWithName gives a fresh std::unique_ptr (convert to shared_ptr
// where it is shared).
class Filter : public QObject {
    Q_OBJECT
public:
    explicit Filter(QObject *parent = nullptr);
    ~Filter() override;

    // A fresh instance of a registered filter at its defaults, or null when unknown.
    // Thread-safe.
    static std::unique_ptr<Filter> filterWithName(const QString &name);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Returns false when the key or value was refused (and nothing changed).
    bool setValue(const QString &key, const QVariant &value);
    // What setValue would store for the key and value: the value checked against the
    // input's declaration (a non-finite number becomes the default); none when refused.
    // An invalid QVariant (clearing the input) comes back as it is.
    std::optional<QVariant> acceptedValue(const QString &key, const QVariant &value) const;
    // "outputImage" gives the output image; other keys the value in force (see FrameScope).
    QVariant valueForKey(const QString &key) const;
    // Every set key and value (the filter's stored parameters, without a frame's).
    const QVariantMap &values() const { return m_values; }

    // One render's values of a filter over its stored ones: a frame's input picture, or the
    // values its keyframes have at the frame's time. While the scope lives, the filter's
    // readers (valueForKey, imageForKey, numberForKey, numberOrDefault, isAtIdentity) give
    // the scope's value of a key it holds, on the thread that opened it and for that filter
    // only; nothing is written into the filter, so the values a window shows and saves stay
    // as they are, and a render on another thread sees none of them. An invalid QVariant in
    // the scope reads as a cleared input. Scopes nest (the innermost one of a filter wins);
    // they close in the reverse order of opening. The values must outlive the scope, and
    // the picture made meanwhile holds what it read.
    class FrameScope
    {
    public:
        FrameScope(const Filter &filter, const QVariantMap &values);
        ~FrameScope();
        FrameScope(const FrameScope &) = delete;
        FrameScope &operator=(const FrameScope &) = delete;

    private:
        friend class Filter;
        const Filter *m_filter;
        const QVariantMap *m_values;
        const FrameScope *m_outer;
    };
    // Convenience readers of stored values.
    Image imageForKey(const QString &key) const;
    double numberForKey(const QString &key, double fallback = 0) const;
    // Readers that take an input's default and identity from its declaration, so that no
    // caller repeats them: the stored number or else the declared default (0 without one),
    // and whether the stored number equals the declared identity (false without one).
    double numberOrDefault(const QString &key) const;
    bool isAtIdentity(const QString &key) const;

    virtual Image outputImage() const { return {}; }

    // "CIAttributeFilterName", the class attributes given at registration (display name,
    // categories …), then one dictionary per input from customAttributes().
    QVariantMap attributes() const;
    // The name the user knows the filter by, as its attributes give it ("Hue Adjust" for
    // "HueFilter"): what every view that names an effect shows.
    QString displayName() const;
    // Per-input dictionaries keyed by input name; default: from the declared inputs.
    virtual QVariantMap customAttributes() const;
    // Default: the declared inputs in order, else the keys of customAttributes() that
    // start with "input".
    virtual QStringList inputKeys() const;
    QStringList outputKeys() const { return {QStringLiteral("outputImage")}; }
    // Sets every input that has a default to it (inputs without one are cleared).
    void setDefaults();

signals:
    void valueChanged(const QString &key);

protected:
    void declareInputs(const QList<FilterInput> &inputs);
    void declareInput(const FilterInput &input);
    const QList<FilterInput> &declaredInputs() const { return m_inputs; }
    // The declaration of a key, null when no input declares it.
    const FilterInput *declaredInput(const QString &key) const;
    // The class of a known key ("NSNumber" …), empty when unknown.
    QString classOfKey(const QString &key) const;
    // Whether setValue keeps a value for a key that no input declares. Such a value is
    // stored as it is, unchecked (an invalid QVariant still clears it). Default: no.
    virtual bool acceptsUndeclaredKey(const QString &key) const;

private:
    // The value in force for `key`: the innermost open scope's for this filter on this
    // thread, else the stored one (an invalid QVariant when neither holds it).
    QVariant valueInForce(const QString &key) const;

    QString m_name;
    QVariantMap m_values;
    QList<FilterInput> m_inputs;
    // The dictionary the declared inputs make (customAttributes' default), made when first
    // asked and again after a declaration: every blended keyframe value of every frame reads
    // its input's limits from it, and making it anew cost more than the blending itself.
    mutable QMutex m_declaredAttributesLock;
    mutable std::optional<QVariantMap> m_declaredAttributes;
};
