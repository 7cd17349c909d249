#pragma once

// The audio of one dictation session, written as AAC (64 kbit/s, at most two channels) to
// "<session id>.m4a" in the library's dictation audio folder. The file is created with the first block
// and takes that block's rate; an input with more than two channels keeps its first two. Once closed,
// a clip never writes again; a discarded clip also loses its file.
//
// Threads: write() runs on the capture thread, the rest on the main thread. The clip's lock keeps a
// write and a close apart: a block is either in the file or left out. The encoding itself runs on the
// file's own thread; write() only copies the block.

#include "audio/AacFileWriter.h"
#include "audio/AudioBlock.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace talvo {

class RecordingFile;

class DictationClip {
public:
    static constexpr int bitRate = 64000;

    /// Creates the clip's file at `path`; throws AudioFileError when it cannot.
    using OpenFile = std::function<std::unique_ptr<RecordingFile>(const QString& path, AacFileSettings)>;

    /// A clip without a file yet, for the session `id`, in `folder`. `open` makes the file; none: an
    /// AAC recording file.
    DictationClip(const QUuid& id, const QString& folder, OpenFile open = {});
    ~DictationClip(); ///< closes
    DictationClip(const DictationClip&) = delete;
    DictationClip& operator=(const DictationClip&) = delete;

    const QUuid& id() const { return m_id; }
    /// The session id upper-case, with ".m4a".
    const QString& fileName() const { return m_fileName; }
    const QString& path() const { return m_path; }

    /// Appends one captured block, creating the file with the first. A block whose rate or channels
    /// differ from the file's is left out; a file that cannot be created is tried again with the next
    /// block. Nothing after close().
    void write(const AudioBlock& block);
    /// Finishes the file; nothing is written afterwards. Returns once the file is complete.
    void close();
    /// Takes no more blocks from now on and completes the file on a thread of its own, so the caller
    /// does not wait for the encoder to catch up; close() and discard() wait for it.
    void finishInBackground();
    /// Closes the clip and removes its file (a missing file is no error).
    void discard();
    /// Whether the file holds audio: the encoder has written at least one block (a block only queued
    /// for it does not count) and, once the clip is closed, the file was completed.
    bool hasAudio() const;

private:
    /// Marks the clip closed and hands over its file, if it has one.
    std::unique_ptr<RecordingFile> takeFile();
    /// Completes a file taken from the clip and records whether it holds audio.
    void complete(RecordingFile& file);

    const QUuid m_id;
    const QString m_fileName;
    const QString m_path;
    const OpenFile m_open;
    mutable std::mutex m_lock; // guards the fields below
    std::unique_ptr<RecordingFile> m_file;
    int m_sourceChannels = 0; // of the block that created the file
    bool m_closed = false;
    bool m_hasAudio = false;
    std::future<void> m_finishing; // main thread only
};

} // namespace talvo
