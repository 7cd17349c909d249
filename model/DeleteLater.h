#pragma once

// Owning pointer deleter for objects that may still be inside one of their own signal emissions when
// their owner lets go of them (a network reply whose finished signal resumed the coroutine holding it):
// deleting them there would pull the object out from under the code that emits.

#include <QObject>

namespace talvo {

struct DeleteLater {
    void operator()(QObject* object) const {
        if (object)
            object->deleteLater();
    }
};

} // namespace talvo
