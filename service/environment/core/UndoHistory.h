#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace OndrixService {

// The states an editor can step back and forth through. The newest push is current; undo moves
// back no further than the floor, the oldest entry an editor lets its user return to (an editor
// may keep older states it restores itself, such as the one it opened with). A push after an
// undo drops what could have been redone.
template <class State> class UndoHistory {
public:
    explicit UndoHistory(std::size_t floor = 0) : m_floor(floor) {}

    void push(State state) {
        if (!m_states.empty()) {
            m_states.resize(m_current + 1);
        }
        m_states.push_back(std::move(state));
        m_current = m_states.size() - 1;
    }
    bool canUndo() const { return !m_states.empty() && m_current > m_floor; }
    bool canRedo() const { return !m_states.empty() && m_current + 1 < m_states.size(); }
    // The state stepped to, or null when there is none to step to.
    const State* undo() {
        if (!canUndo()) {
            return nullptr;
        }
        return &m_states[--m_current];
    }
    const State* redo() {
        if (!canRedo()) {
            return nullptr;
        }
        return &m_states[++m_current];
    }
    // Null before the first push.
    const State* current() const { return m_states.empty() ? nullptr : &m_states[m_current]; }

private:
    std::vector<State> m_states;
    std::size_t m_current = 0;
    std::size_t m_floor;
};

} // namespace OndrixService
