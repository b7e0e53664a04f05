// Draw without repeats: every element of the source list comes out once per cycle.
//
// The pool keeps a pointer to the caller's list, not a copy: the list must outlive the pool
// (or the next `Init`), and its count at each `ResetPool` decides the new cycle. A pool that is
// not looping returns the element type's default value once it is empty; a looping one starts a
// new cycle at the draw after the last element came out. A looping pool over an empty list
// returns the default value. Main thread only.
#pragma once

#include <vector>

#include "engine/core/random.h"

template <class T>
class ObjectRandomPool {
  public:
    void Init(const std::vector<T>& originalList, bool random, bool loop) {
        objectList = &originalList;
        this->random = random;
        this->loop = loop;
        ResetPool();
    }

    /// Draws at a uniformly random position among the indices still available.
    T GetRandomObject() { return GetRandomObject(eng::Random::Range(0, GetPoolLenght())); }
    T GetRandomObject(int randValue) {
        int ignored;
        return GetRandomObject(randValue, ignored);
    }
    /// As above; `realIndex` is the drawn index into the source list, or -1 when nothing was drawn.
    T GetRandomObject(int randValue, int& realIndex) {
        realIndex = -1;
        if (objectAvailable.empty()) {
            if (!loop) return T{};
            ResetPool();
            if (objectAvailable.empty()) return T{};
        }
        size_t n = objectAvailable.size();
        size_t k = random ? static_cast<size_t>(randValue < 0 ? 0 : randValue) % n : 0;
        int index = objectAvailable[k];
        objectAvailable.erase(objectAvailable.begin() + static_cast<std::ptrdiff_t>(k));
        realIndex = index;
        return (*objectList)[static_cast<size_t>(index)];
    }

    bool IsPoolEmpty() const { return objectAvailable.empty(); }
    int GetPoolLenght() const { return static_cast<int>(objectAvailable.size()); }
    void ResetPool() {
        objectAvailable.clear();
        int n = objectList ? static_cast<int>(objectList->size()) : 0;
        for (int i = 0; i < n; ++i) objectAvailable.push_back(i);
    }

    std::vector<int> objectAvailable;
    const std::vector<T>* objectList = nullptr;
    bool random = false;
    bool loop = false;
};
