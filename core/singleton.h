// One-instance bases of the toolkit's managers and panels.
//
// `Singleton<T>`: plain classes. The instance is created lazily on first access and set up by
// `Init`; a failed set-up (Init returns false) is logged once, as
// "Singleton Instance failed, type <T>", and the instance is still returned. `Destory` forgets
// the instance so that the next access creates a fresh one. A forgotten instance is kept alive
// (not freed) until the program ends, so a pointer obtained before `Destory` never dangles.
//
// `SingletonMono<T>`: components. When the engine creates the component (its Awake), the
// component of type T on the same object becomes `Instance` unless a live one is already
// registered; a second copy requests destruction of its whole object (carried out at the end
// of the frame). `Init` runs in every case, also on a duplicate. `Instance()` is nullptr while
// none is registered and once the registered component's object has been destroyed.
// Main thread only; creation takes no lock.
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace core_detail {
/// Demangled full name of a type.
std::string TypeName(const std::type_info& t);
/// Keeps retired singleton instances alive until exit.
void Retire(std::shared_ptr<void> instance);
}  // namespace core_detail

template <class T>
class Singleton {
  public:
    virtual ~Singleton() = default;

    static T* Instance() {
        if (!m_Instance) {
            m_Instance = std::make_shared<T>();
            if (!m_Instance->Init())
                eng::Debug::LogError("Singleton Instance failed, type " +
                                     core_detail::TypeName(typeid(T)));
        }
        return m_Instance.get();
    }
    T* GetInstance() { return Instance(); }

    /// Set-up run once right after creation; false reports a failed set-up.
    virtual bool Init() { return true; }
    /// Forgets the instance; the next access creates a new one. Returns true.
    virtual bool Destory() {
        if (m_Instance) core_detail::Retire(std::static_pointer_cast<void>(m_Instance));
        m_Instance.reset();
        return true;
    }

  protected:
    Singleton() = default;
    static inline std::shared_ptr<T> m_Instance;
};

template <class T>
class SingletonMono : public eng::Behaviour {
  public:
    /// The registered component, or nullptr when none is registered or it is destroyed.
    static T* Instance() { return s_instance.get(); }
    /// The subclass's set-up; runs right after registration. Overrides call the base first.
    virtual void Init() {}

  protected:
    void Awake() override {
        T* mine = this->gameObject()->template GetComponent<T>();
        if (!s_instance) {
            s_instance = mine;
        } else if (s_instance.get() != mine) {
            eng::Destroy(gameObject());
        }
        Init();
    }

  private:
    static inline eng::Ref<T> s_instance;
};
