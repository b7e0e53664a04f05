/*
 * Gives every Object a table slot and takes it back. A constructor stores the object in a slot and
 * keeps the index and generation; the destructor clears the entry, moves its generation on and
 * puts it at the head of the free list, which the next object takes from before the table grows.
 */
#include "engine/core/object.h"

#include <vector>

namespace eng {

namespace {
using detail::Slot;
struct Table {
    std::vector<Slot> slots;
    uint32_t freeHead = detail::kNoSlot;
};
// Never destroyed: objects held by other statics (cached assets, singletons) may be freed
// after this translation unit's statics at exit, and still need their slots.
Table& T() {
    static Table& t = *new Table;
    return t;
}
void Acquire(Object* o, uint32_t& slot, uint32_t& gen) {
    Table& t = T();
    if (t.freeHead != detail::kNoSlot) {
        slot = t.freeHead;
        t.freeHead = t.slots[slot].nextFree;
    } else {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.push_back({});
        // push_back may have moved the entries, so the pointer that ResolveSlot reads must follow.
        detail::g_slotData = t.slots.data();
        detail::g_slotCount = static_cast<uint32_t>(t.slots.size());
    }
    t.slots[slot].ptr = o;
    gen = t.slots[slot].gen;
}
}  // namespace

namespace detail {
void ThrowMissing() {
    throw MissingReferenceError("reference to a destroyed or unset object");
}
}  // namespace detail

Object::Object() {
    Acquire(this, slot_, gen_);
}
Object::Object(std::string name) : name_(std::move(name)) {
    Acquire(this, slot_, gen_);
}
Object::Object(const Object& other, int) : name_(other.name_) {
    Acquire(this, slot_, gen_);
}

Object::~Object() {
    Table& t = T();
    Slot& s = t.slots[slot_];
    ++detail::g_destroyEpoch;
    s.ptr = nullptr;
    ++s.gen;
    // Generation 0 is skipped when the counter wraps: 0xFFFFFFFF is followed by 1.
    if (s.gen == 0) s.gen = 1;
    s.nextFree = t.freeHead;
    t.freeHead = slot_;
}

void MarkDestroyRequested(Object* o) {
    ++detail::g_destroyEpoch;
    o->destroyRequested_ = true;
}

bool IsAlive(const Object* o) noexcept {
    return o && detail::ResolveSlot(o->slot(), o->generation()) == o;
}

}  // namespace eng
