#pragma once

// The instance of a long-lived object that app/ made at start-up, behind the `shared()` accessors that views
// and app/ read. Library code never reads it: it is handed what it uses through its constructor, so tests
// build their own instances over fakes.

#include <QtGlobal>

#include <typeinfo>

namespace talvo {

template <class T>
class SharedInstance {
public:
    /// The instance app/ made; reading it before then is a programming error and ends the program.
    static T& get() {
        if (!s_instance)
            qFatal("%s::shared() was read before start-up made it", typeid(T).name());
        return *s_instance;
    }
    /// Called by app/ once the instance exists, and with null before it goes away.
    static void set(T* instance) { s_instance = instance; }

private:
    static inline T* s_instance = nullptr;
};

} // namespace talvo
