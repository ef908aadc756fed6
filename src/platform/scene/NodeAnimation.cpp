/*
 * Evaluates keyframe channels at a given time and puts freshly read keys in order. sample searches
 * each channel by bisection, which relies on the increasing times that tidy establishes, so
 * unsorted keys must go through tidy first.
 */
#include "NodeAnimation.h"

#include <algorithm>
#include <cmath>

namespace nodeanimation {

// The two keys around t and the fraction between them; a single key when t is outside.
template <class T, class Blend>
T sampleKeys(const std::vector<NodeAnimation::Key<T>> &keys, double t, Blend blend)
{
    // The list must not be empty; sample checks that. Handling both ends here means the search
    // below has a key on either side of t.
    if (t <= keys.front().time || keys.size() == 1)
        return keys.front().value;
    if (t >= keys.back().time)
        return keys.back().value;
    // Finds the first key later than t, so the key before it is at or before t. With keys 10 at 0
    // s and 20 at 2 s, t = 0.5 gives the fraction 0.25 and the value 12.5. Where inner keys share
    // a time, the last of them takes over at that instant.
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](double time, const NodeAnimation::Key<T> &k) { return time < k.time; });
    const auto prev = next - 1;
    const double span = next->time - prev->time;
    return span > 0 ? blend(prev->value, next->value, (t - prev->time) / span) : next->value;
}

Vector3 lerp(const Vector3 &a, const Vector3 &b, double f)
{
    return a + (b - a) * f;
}

template <class T, class Finite>
void tidyKeys(std::vector<NodeAnimation::Key<T>> &keys, Finite finite)
{
    // Dropping comes before sorting because a NaN time has no place in an ordering and would break
    // the sort. The stable sort keeps keys of equal time in their given order.
    std::erase_if(keys, [&](const NodeAnimation::Key<T> &k) { return !std::isfinite(k.time) || !finite(k.value); });
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.time < b.time; });
}

} // namespace nodeanimation

void NodeAnimation::sample(double t, Vector3 *position, Quaternion *orientation, Vector3 *scale) const
{
    if (!positions.empty() && position)
        *position = nodeanimation::sampleKeys(positions, t, nodeanimation::lerp);
    if (!orientations.empty() && orientation)
        *orientation = nodeanimation::sampleKeys(orientations, t, Quaternion::slerp);
    if (!scales.empty() && scale)
        *scale = nodeanimation::sampleKeys(scales, t, nodeanimation::lerp);
}

void NodeAnimation::tidy()
{
    const auto finite3 = [](const Vector3 &v) { return v.isFinite(); };
    nodeanimation::tidyKeys(positions, finite3);
    nodeanimation::tidyKeys(scales, finite3);
    nodeanimation::tidyKeys(orientations, [](const Quaternion &q) {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    });
}
