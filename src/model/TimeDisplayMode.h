#pragma once

#include <functional>
#include <utility>
#include <vector>

// How a window shows its times: as a clock (minutes and seconds) or as plain seconds. One per
// window, read by every view that writes a time; its observers hear each change after it is
// made.
class TimeDisplayMode
{
public:
    bool globalTimeIsInMinutes() const { return m_inMinutes; }

    void setGlobalTimeIsInMinutes(bool inMinutes)
    {
        m_inMinutes = inMinutes;
        for (const auto &observer : m_observers)
            observer(inMinutes);
    }

    void observe(std::function<void(bool)> observer) { m_observers.push_back(std::move(observer)); }

private:
    bool m_inMinutes = false;
    std::vector<std::function<void(bool)>> m_observers;
};
