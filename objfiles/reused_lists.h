#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qm::objfiles {

/// Short-lived lists of a load, kept between loads on the same thread. Freshly allocated,
/// each load's lists cost the kernel mapping and clearing their pages again; taken from here
/// they keep the capacity of the last load. Lists grown past a real program's size are let go.
template <typename T, typename Allocator = std::allocator<T>>
class ReusedLists
{
public:
    using List = std::vector<T, Allocator>;

    /// An empty list, with the capacity of one given back earlier when there is one.
    static List take()
    {
        if (gone())
            return {};
        std::vector<List> &held = pool();
        if (held.empty())
            return {};
        List v = std::move(held.back());
        held.pop_back();
        return v;
    }
    /// Empties the list and keeps its capacity for a later take().
    static void give(List &v)
    {
        constexpr std::size_t kKeepBytes = std::size_t(4) << 20;
        constexpr std::size_t kKeepLists = 4;
        v.clear();
        if (v.capacity() == 0)
            return;
        // gone(): tables freed after the thread's own objects, while the program ends.
        if (gone() || v.capacity() * sizeof(T) > kKeepBytes || pool().size() >= kKeepLists) {
            List().swap(v);
            return;
        }
        pool().push_back(std::move(v));
        v = List();
    }

private:
    struct Pool
    {
        std::vector<List> lists;
        ~Pool() { gone() = true; }
    };
    static std::vector<List> &pool()
    {
        static thread_local Pool held;
        return held.lists;
    }
    // Plain data, so it outlives the pool while the thread ends.
    static bool &gone()
    {
        static thread_local bool flag = false;
        return flag;
    }
};

} // namespace qm::objfiles
