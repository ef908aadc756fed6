/*
 * Makes an edited copy, so the vector it is called on stays unchanged.
 */
#include "Vector.h"

Vector Vector::withValue(int i, double value) const
{
    Vector copy = *this;
    if (i < 0)
        return copy;
    // Setting index 4 of (1, 2) to 7 gives (1, 2, 0, 0, 7).
    if (size_t(i) >= copy.m_values.size())
        copy.m_values.resize(size_t(i) + 1, 0.0);
    copy.m_values[size_t(i)] = value;
    return copy;
}
