#pragma once

#include "Color.h"
#include "Sampler.h"
#include "Vector.h"

#include <variant>

// One argument of a kernel application: a sampler (an Image converts to one), a number, a
// vector or a colour (given to kernels as r, g, b, a in the working space, unconverted).
class KernelArgument {
public:
    enum class Type { None, Sampler, Number, Vector, Color };

    KernelArgument() = default;
    KernelArgument(const Sampler &s) : m_value(s) {}
    KernelArgument(const Image &image) : m_value(Sampler(image)) {}
    KernelArgument(double v) : m_value(v) {}
    KernelArgument(float v) : m_value(double(v)) {}
    KernelArgument(int v) : m_value(double(v)) {}
    KernelArgument(const Vector &v) : m_value(v) {}
    KernelArgument(const Color &c) : m_value(c) {}

    Type type() const { return Type(m_value.index()); }
    bool isSampler() const { return type() == Type::Sampler; }
    const Sampler *sampler() const { return std::get_if<Sampler>(&m_value); }
    // Numbers read as vectors of one; vectors read as their x; colours as (r, g, b, a).
    double number() const;
    Vector vector() const;
    Color color() const;

private:
    std::variant<std::monostate, Sampler, double, Vector, Color> m_value;
};
