/*
 * Each call goes to one shelf, whose lock guards the counts read here; the work itself is done
 * there.
 */
#include "speech/PocketSphinxDecoders.h"

#include "speech/PocketSphinxDecoder.h"

namespace talvo {

PocketSphinxDecoders::PocketSphinxDecoders() : m_shelf(std::make_shared<Shelf>()) {}

void PocketSphinxDecoders::warmUp(const ClassicRecognizer::Config& config) const {
    // The shelf gets a shared pointer to itself so that its detached loading thread can keep it
    // alive.
    m_shelf->warmUp(m_shelf, PocketSphinxDecoder::keyOf(config));
}

int PocketSphinxDecoders::freeCount(const ClassicRecognizer::Config& config) const {
    std::lock_guard guard(m_shelf->lock);
    // A kind not asked for before gets an empty slot here, hence 0.
    return int(m_shelf->slot(PocketSphinxDecoder::keyOf(config)).free.size());
}

int PocketSphinxDecoders::loadCount() const {
    std::lock_guard guard(m_shelf->lock);
    return m_shelf->loads;
}

bool PocketSphinxDecoders::waitForWarmUps(std::chrono::milliseconds timeout) const {
    Shelf& shelf = *m_shelf;
    std::unique_lock guard(shelf.lock);
    return shelf.changed.wait_for(guard, timeout, [&shelf] {
        return std::all_of(shelf.kinds.begin(), shelf.kinds.end(),
                           [](const Shelf::Slot& s) { return s.warming == 0; });
    });
}

} // namespace talvo
