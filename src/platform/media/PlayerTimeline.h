#pragma once

#include <functional>
#include <mutex>

// The player's mapping from its clock to item time, shared with the item's video thread:
// item = anchorItem + rate × (clock − anchorClock), held in [0, duration]. The main thread
// moves the anchor (play, pause, seek, rate); the video thread reads it. The audio render
// thread never touches it: it gets the same anchor inside its render snapshot.
class PlayerTimeline
{
public:
    struct Anchor
    {
        double clock = 0.0;
        double item = 0.0;
        double rate = 0.0;
        double duration = 0.0;
        unsigned long long generation = 0; // changes on every seek and item replacement
    };

    explicit PlayerTimeline(std::function<double()> clock) : m_clock(std::move(clock)) {}

    double clockSeconds() const { return m_clock ? m_clock() : 0.0; }
    void setClock(std::function<double()> clock);

    Anchor anchor() const;
    void setAnchor(const Anchor &anchor);

    // Item seconds now.
    double itemSeconds() const;
    static double itemSeconds(const Anchor &anchor, double clock);

private:
    mutable std::mutex m_lock;
    std::function<double()> m_clock;
    Anchor m_anchor;
};
