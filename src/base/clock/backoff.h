// A pause that grows while something keeps failing: the first pause, then
// twice the last one, never longer than the longest (nor shorter than the
// first), back to the first after a success.
#pragma once

#include <algorithm>
#include <chrono>

namespace marovi {

class Backoff
{
public:
    Backoff(std::chrono::milliseconds first, std::chrono::milliseconds longest)
        : m_first(first), m_longest(longest)
    {}

    // The pause to wait after one more failure.
    std::chrono::milliseconds next()
    {
        m_current = m_current.count() == 0 ? m_first : m_current * 2;
        m_current = std::max(std::min(m_current, m_longest), m_first);
        return m_current;
    }
    // The pause that next() gave last; zero before any and after reset().
    std::chrono::milliseconds current() const { return m_current; }
    void reset() { m_current = {}; }

private:
    std::chrono::milliseconds m_first;
    std::chrono::milliseconds m_longest;
    std::chrono::milliseconds m_current{0};
};

} // namespace marovi
