// Delayed actions and numbered timers.
//
// `CoDelayAction(action, delay)` is a timed sequence, not yet running, that waits `delay`
// seconds of real time (it keeps going while the game is paused) and then runs the action if
// present. It belongs to the behaviour that starts it: disabling or destroying that behaviour,
// or stopping its sequences, means the action never runs.
//
// `CoWorldDelayAction(action, delay)` waits `WorldSteps(delay)` fixed physics steps instead
// (eng::WaitForFixedStep) and runs the action in the fixed update phase of the last one: a delay
// of the world, the same whatever the frames' steps, the time scale or the world steps a frame,
// and it stands still while game time does. A delay of 0 runs the action when the sequence starts.
//
// Numbered timers count game time (they stand still at time scale 0). A timer added in a frame
// becomes active at the manager's next update; a cancelled one is removed at the next update
// (it keeps running until then). Callbacks may add and cancel timers freely;
// `CancelAllTimer` from a callback takes effect when the walk ends (the walk stops at once):
// the map being walked is never emptied under it.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <vector>

#include "core/singleton.h"
#include "engine/core/coroutine.h"

class TimerManager : public SingletonMono<TimerManager> {
  public:
    static eng::Coroutine CoDelayAction(std::function<void()> action, float delayTime);
    static eng::Coroutine CoWorldDelayAction(std::function<void()> action, float delayTime);
    /// Fixed steps that cover `seconds` of game time: the whole number of steps nearest above,
    /// where a product within 1e-4 of a step counts as that step (0.1 s is 5 steps).
    static int WorldSteps(float seconds);
    /// Starts `CoDelayAction` on the registered manager (one must be in the scene).
    static void DelayAction(std::function<void()> action, float delayTime);

    int AddTimer(float duration, std::function<void()> onCom, bool isLoop,
                 std::function<void(float)> onUpdate);
    bool CancelTimer(int id);
    void CancelAllTimer();

    static int GenId() { return Timer::m_GenId.load(); }
    /// Number of active timers (for diagnostics and tests).
    int ActiveCount() const { return static_cast<int>(m_Timers.size()); }

    void Update() override;

  private:
    class Timer {
      public:
        Timer(float duration, std::function<void()> onCom, bool isLoop,
              std::function<void(float)> onUpdate);
        void Update();
        int ID() const { return m_Id; }
        static inline std::atomic<int> m_GenId{0};

      private:
        float GetLeftTime() const;
        bool IsTimeOver() const;
        float GetEndTime() const { return m_StartTime + m_Duration; }

        int m_Id;
        float m_Duration;
        std::function<void()> m_Complate;
        std::function<void(float)> m_Update;
        bool m_IsLoop;
        float m_StartTime;
        float m_InterUpdateTime = 0;
    };

    std::map<int, Timer> m_Timers;
    // CancelAllTimer from a callback during the walk would empty the map being walked; it is
    // carried out right after the walk instead, and the walk stops at once.
    bool m_Walking = false;
    bool m_ClearAfterWalk = false;
    std::vector<Timer> m_DelayAddTimers;
    std::vector<int> m_DelayRemoveTimers;
};
