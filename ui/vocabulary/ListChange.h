#pragma once

// The one stretch in which two versions of a list differ, so a list model can tell its views which rows
// changed, went or came instead of resetting: the rows before and after it are equal in both.

#include <QList>

#include <algorithm>

namespace talvo {

struct ListChange {
    /// Where the differing stretch starts, in both lists.
    qsizetype at = 0;
    /// How long it is in the old list and in the new one; both 0: the lists are equal.
    qsizetype removed = 0;
    qsizetype inserted = 0;
};

template <class T>
ListChange changeBetween(const QList<T>& before, const QList<T>& after) {
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    return {head, before.size() - head - tail, after.size() - head - tail};
}

} // namespace talvo
