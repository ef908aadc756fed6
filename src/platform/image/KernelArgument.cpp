/*
 * Reads the stored value as a number, vector or colour, trying the exact type before converting. A
 * sampler or an empty argument matches no branch and gives zero or a default-made value.
 */
#include "KernelArgument.h"

double KernelArgument::number() const
{
    if (auto d = std::get_if<double>(&m_value))
        return *d;
    if (auto v = std::get_if<Vector>(&m_value))
        return v->x();
    if (auto c = std::get_if<Color>(&m_value))
        return c->r;
    return 0.0;
}

Vector KernelArgument::vector() const
{
    if (auto v = std::get_if<Vector>(&m_value))
        return *v;
    if (auto d = std::get_if<double>(&m_value))
        return Vector{*d};
    if (auto c = std::get_if<Color>(&m_value))
        return Vector{c->r, c->g, c->b, c->a};
    return {};
}

Color KernelArgument::color() const
{
    if (auto c = std::get_if<Color>(&m_value))
        return *c;
    // A vector of three, such as (0.2, 0.4, 0.6), becomes a colour with alpha 1.
    if (auto v = std::get_if<Vector>(&m_value))
        return Color(v->x(), v->y(), v->z(), v->count() > 3 ? v->w() : 1.0);
    if (auto d = std::get_if<double>(&m_value))
        return Color(*d, *d, *d, 1.0);
    return {};
}
