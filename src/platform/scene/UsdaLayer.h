#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What the USDA reader keeps of a text layer: its prims with their attributes and
// relationships, values flattened to numbers or strings. Composition (references, payloads,
// sublayers, variants, inherits) is not kept.

// A value: numbers (tuples and arrays flattened in order) or strings (tokens, strings,
// paths or assets).
struct UsdaValue {
    enum class Kind { None, Numbers, Tokens, Strings, Paths, Assets, Unsupported };
    Kind kind = Kind::None;
    std::vector<double> numbers;
    // Numbers in each innermost tuple: 0 for plain numbers, −1 when tuples differ in size.
    int tupleSize = 0;
    QStringList strings;

    bool isNumbers() const { return kind == Kind::Numbers; }
};

// An attribute ("point3f[] points = [...]") or a relationship ("rel material:binding = <...>").
struct UsdaProperty {
    QString typeName; // "point3f", "token" …; "rel" for a relationship
    bool isArray = false;
    // As written, with its suffix: "inputs:diffuseColor", "inputs:diffuseColor.connect".
    QString name;
    UsdaValue value;
    // The "interpolation" of its metadata, when it gives one.
    QString interpolation;
    int line = 0;
};

struct UsdaPrim {
    QString specifier; // "def", "over" or "class"
    QString typeName;  // "Xform", "Mesh" … or empty
    QString name;
    QString path; // "/Root/Child"
    int parent = -1;
    std::vector<int> children;
    std::vector<UsdaProperty> properties;
    int line = 0;

    // The property of that exact name, or null.
    const UsdaProperty *property(const QString &name) const
    {
        for (const UsdaProperty &p : properties)
            if (p.name == name)
                return &p;
        return nullptr;
    }
};

struct UsdaLayer {
    // From the layer's metadata; empty when it does not say.
    QString upAxis;
    double metersPerUnit = 0; // 0 when not given
    std::vector<UsdaPrim> prims;
    std::vector<int> roots; // prims at the top, in order
};
