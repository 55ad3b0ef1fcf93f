#pragma once
// How windows reach their forms.
//  - DefaultInstance<F>: the one instance a form class has by default. The first touch
//    (operator->, operator*) creates and loads it, hidden; after Unload the next touch makes a
//    fresh one. IsFormLoaded asks without loading.
//        inline forms::DefaultInstance<frmOptionsForm> frmOptions;
//        frmOptions->Show(vbModal);
//  - NewForm<F>(): a further instance (one per file, say), created and loaded now.
//  - FormPtr<F>: a handle that turns empty when its form unloads.
#include <memory>
#include <utility>

#include "platform/forms/form.h"
#include "platform/forms/runtime.h"

namespace forms {

template <class F>
class FormPtr {
public:
    FormPtr() = default;
    explicit FormPtr(F* form) : life_(form ? form->lifeToken() : nullptr) { }
    // The form while it is loaded, else nullptr.
    F* get() const
    {
        auto token = life_.lock();
        return token && *token ? static_cast<F*>(*token) : nullptr;
    }
    F* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    std::weak_ptr<Form*> life_;
};

// Creates an instance of F (owned by the runtime), loads it (Form_Load runs) and returns it.
// When Form_Load unloads it again, the object stays valid until no handler runs.
template <class F, class... Args>
F* NewForm(Args&&... args)
{
    auto form = std::make_unique<F>(std::forward<Args>(args)...);
    F* raw = form.get();
    detail::adopt(form.release());
    raw->loadNow();
    return raw;
}

template <class F>
class DefaultInstance {
public:
    F& operator*() { return get(); }
    F* operator->() { return &get(); }
    F& get()
    {
        if (F* f = current_.get())
            return *f;
        F* f = NewForm<F>();
        current_ = FormPtr<F>(f);
        return *f;
    }
    // The loaded instance, or nullptr; never loads.
    F* loaded() const { return current_.get(); }

private:
    FormPtr<F> current_;
};

template <class F>
bool IsFormLoaded(const DefaultInstance<F>& instance)
{
    return instance.loaded() != nullptr;
}

} // namespace forms
