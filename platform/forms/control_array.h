#pragma once
// Control arrays: several controls (or menu entries) of one name told apart by Index, whose
// handlers receive the index first:
//     ControlArray<CommandButton> cmdP{this, "cmdP", 3};            // cmdP(0) to cmdP(2)
//     cmdP.on(&CommandButton::Click, [this](int Index) { cmdP_Click(Index); });
//     cmdP(1).Caption("Pause");
//     ControlArray<Menu> mnuShade{&mnuShading, "mnuShade", 8};
// An index that does not exist raises error 340. Load adds an element at run time (hidden, where
// the first element is, with the handlers connected through `on`); Unload removes one.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/forms/control.h"
#include "platform/forms/errors.h"

namespace forms {

template <class T>
class ControlArray {
public:
    // Elements 0 to count - 1.
    template <class P>
    ControlArray(P* parent, const std::string& name, int count)
        : name_(name), make_([parent, name](int i) { return std::make_unique<T>(parent, name, i); })
    {
        for (int i = 0; i < count; ++i)
            items_.emplace(i, make_(i));
    }
    // Elements with the given indices (arrays may have gaps).
    template <class P>
    ControlArray(P* parent, const std::string& name, std::initializer_list<int> indices)
        : name_(name), make_([parent, name](int i) { return std::make_unique<T>(parent, name, i); })
    {
        for (int i : indices)
            items_.emplace(i, make_(i));
    }

    // Error 360 ("Object already loaded") when the index is taken.
    T& Load(int index)
    {
        if (exists(index))
            Raise(kObjectAlreadyLoaded, name_, "Object already loaded");
        std::unique_ptr<T> item = make_(index);
        if constexpr (std::is_base_of_v<Control, T>) {
            if (!items_.empty()) {
                T& first = *items_.begin()->second;
                item->Move(first.Left(), first.Top(), first.Width(), first.Height());
            }
            item->Visible(false);
        }
        for (auto& connect : connectors_)
            connect(*item, index);
        T& loaded = *item;
        items_.emplace(index, std::move(item));
        return loaded;
    }
    // Error 340 when the element does not exist.
    void Unload(int index)
    {
        (*this)(index);
        items_.erase(index);
    }

    T& operator()(int index) const
    {
        auto it = items_.find(index);
        if (it == items_.end())
            Raise(vbErrNoArrayElement, name_, "Control array element '" + std::to_string(index) + "' doesn't exist");
        return *it->second;
    }
    bool exists(int index) const { return items_.count(index) != 0; }
    int Count() const { return static_cast<int>(items_.size()); }
    int LBound() const { return items_.empty() ? 0 : items_.begin()->first; }
    int UBound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
    const std::string& Name() const { return name_; }

    // Connects one handler to an event of every element (an event of the element's class or
    // of a base); the handler gets the index first.
    template <class B, class... A, class H>
    void on(std::function<void(A...)> B::*event, H handler)
    {
        static_assert(std::is_base_of_v<B, T>, "the event belongs to another class");
        auto connect = [event, handler](T& item, int i) {
            (item.*event) = [handler, i](A... args) { handler(i, std::forward<A>(args)...); };
        };
        for (auto& [index, item] : items_)
            connect(*item, index);
        connectors_.push_back(connect);
    }

    // The elements in index order.
    std::vector<T*> elements() const
    {
        std::vector<T*> all;
        for (auto& [index, item] : items_)
            all.push_back(item.get());
        return all;
    }

private:
    static constexpr int kObjectAlreadyLoaded = 360;
    std::string name_;
    std::function<std::unique_ptr<T>(int)> make_;
    std::map<int, std::unique_ptr<T>> items_;
    std::vector<std::function<void(T&, int)>> connectors_;
};

} // namespace forms
