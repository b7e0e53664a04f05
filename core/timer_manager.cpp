/*
 * Runs callbacks after a delay, either as coroutines or as numbered timers polled on each manager
 * update. Adding or cancelling a single timer only fills a queue; the next update applies both
 * queues and then walks the map in ascending id order. A finished one-shot timer leaves through
 * the same removal queue as a caller's cancel.
 */
#include "core/timer_manager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/time.h"

eng::Coroutine TimerManager::CoDelayAction(std::function<void()> action, float delayTime) {
    co_await eng::WaitForSecondsRealtime{delayTime};
    if (action) action();
}

int TimerManager::WorldSteps(float seconds) {
    // Written as a negation so that NaN also gives 0 steps.
    if (!(seconds > 0)) return 0;
    const double steps = static_cast<double>(seconds) / eng::Time::kFixedDeltaTime;
    // 0.1f is slightly above 0.1, so the quotient can land just over 5, where a bare ceil would
    // return 6.
    return static_cast<int>(std::ceil(steps - 1e-4));
}

eng::Coroutine TimerManager::CoWorldDelayAction(std::function<void()> action, float delayTime) {
    for (int steps = WorldSteps(delayTime); steps > 0; --steps) co_await eng::WaitForFixedStep{};
    if (action) action();
}

void TimerManager::DelayAction(std::function<void()> action, float delayTime) {
    if (TimerManager* m = Instance())
        m->StartCoroutine(CoDelayAction(std::move(action), delayTime));
}

// The clock starts when the timer is added, so the wait for activation counts towards its
// duration.
TimerManager::Timer::Timer(float duration, std::function<void()> onCom, bool isLoop,
                           std::function<void(float)> onUpdate)
    : m_Id(m_GenId.fetch_add(1) + 1),
      m_Duration(duration),
      m_Complate(std::move(onCom)),
      m_Update(std::move(onUpdate)),
      m_IsLoop(isLoop),
      m_StartTime(eng::Time::time()) {}

float TimerManager::Timer::GetLeftTime() const {
    float now = eng::Time::time(), end = GetEndTime();
    return now >= end ? 0.0f : end - now;
}

bool TimerManager::Timer::IsTimeOver() const {
    return eng::Time::time() >= GetEndTime();
}

void TimerManager::Timer::Update() {
    m_InterUpdateTime += eng::Time::deltaTime();
    if (m_InterUpdateTime >= 1.0f && m_Update) {
        // Subtracting keeps the remainder: 1.02 leaves 0.02 towards the next call.
        m_InterUpdateTime -= 1.0f;
        m_Update(GetLeftTime());
    }
    if (IsTimeOver()) {
        if (m_Complate) m_Complate();
        if (!m_IsLoop) {
            if (TimerManager* m = TimerManager::Instance()) m->CancelTimer(m_Id);
        } else {
            m_StartTime = eng::Time::time();
        }
    }
}

int TimerManager::AddTimer(float duration, std::function<void()> onCom, bool isLoop,
                           std::function<void(float)> onUpdate) {
    m_DelayAddTimers.emplace_back(duration, std::move(onCom), isLoop, std::move(onUpdate));
    return m_DelayAddTimers.back().ID();
}

// An id that is unknown, still queued for adding or already queued for removal gives false.
bool TimerManager::CancelTimer(int id) {
    if (m_Timers.find(id) == m_Timers.end()) return false;
    if (std::find(m_DelayRemoveTimers.begin(), m_DelayRemoveTimers.end(), id) !=
        m_DelayRemoveTimers.end())
        return false;
    m_DelayRemoveTimers.push_back(id);
    return true;
}

void TimerManager::CancelAllTimer() {
    if (m_Walking)
        m_ClearAfterWalk = true;
    else
        m_Timers.clear();
    m_DelayAddTimers.clear();
    m_DelayRemoveTimers.clear();
    Timer::m_GenId.store(0);
}

void TimerManager::Update() {
    // Removals go first because ids restart at 1 after CancelAllTimer: if timer 1's completion
    // callback cancels all and adds a new timer 1, the old one still queues id 1 for removal.
    for (int id : m_DelayRemoveTimers) m_Timers.erase(id);
    m_DelayRemoveTimers.clear();
    for (auto& t : m_DelayAddTimers) m_Timers.insert_or_assign(t.ID(), std::move(t));
    m_DelayAddTimers.clear();
    m_Walking = true;
    for (auto& [id, t] : m_Timers) {
        t.Update();
        if (m_ClearAfterWalk) break;
    }
    m_Walking = false;
    if (m_ClearAfterWalk) {
        m_ClearAfterWalk = false;
        m_Timers.clear();
    }
}
