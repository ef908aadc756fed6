#pragma once

#include "Quaternion.h"
#include "Vector3.h"

#include <memory>
#include <vector>

// A scene file's keyframes for one node: position, orientation and scale, each a list of
// keys in seconds in increasing order. A channel without keys leaves the node's own value.
// Between keys values are interpolated (orientations along the shorter arc); before the
// first key the first holds, after the last the last.
struct NodeAnimation {
    template <class T>
    struct Key {
        double time = 0;
        T value;
    };
    std::vector<Key<Vector3>> positions;
    std::vector<Key<Quaternion>> orientations;
    std::vector<Key<Vector3>> scales;

    bool isEmpty() const { return positions.empty() && orientations.empty() && scales.empty(); }
    // The channels at time t; a channel without keys keeps the value given.
    void sample(double t, Vector3 *position, Quaternion *orientation, Vector3 *scale) const;
    // Keys sorted by time and those that are not finite dropped, as files may hold both.
    void tidy();
};
