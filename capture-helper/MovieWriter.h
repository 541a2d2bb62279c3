#pragma once

#include "capture-helper/CaptureSource.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVAudioFifo;
struct SwsContext;
struct AVPacket;

namespace brisma::capture {

// Records pictures and sound into a QuickTime movie: HEVC (libx265, no B-frames, a key frame at least every
// 2 seconds, BT.709) at the first picture's size rounded down to even, and optionally AAC 48 kHz stereo.
// Encoding runs on the writer's own thread behind a bounded queue; appends never block the caller.
class MovieWriter {
public:
    // About 0.8 seconds of a 60 Hz phone: enough to ride out a busy moment of the machine, still bounded.
    static constexpr size_t pictureCapacity = 48;
    static constexpr size_t soundCapacity = 256;

    struct Started {
        std::unique_ptr<MovieWriter> writer;
        std::string error; // set when writer is absent
    };
    // Replaces any file at path and starts the movie at the first picture's time.
    static Started start(const std::string& path, const AVFrame& first, MediaTime firstTime, bool sound);

    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // False when the picture or sound was not taken: the writer failed, is finishing, or its queue is full.
    bool appendPicture(FramePtr picture, MediaTime time);
    bool appendSound(FramePtr sound, MediaTime time);
    bool isWriting() const { return !failed_ && !finishing_; }
    bool hasSound() const { return audio_ != nullptr; }
    const std::string& path() const { return path_; }
    size_t droppedPictures() const { return dropped_; }

    // Ends the movie at the last appended picture; done runs on the writer's thread with the error sentence,
    // or nothing on success.
    void finish(std::optional<MediaTime> lastPicture, std::function<void(std::optional<std::string>)> done);

    // The average bit rate for a picture size: width x height x 60 x 0.15, truncated.
    static int64_t bitRate(int width, int height);

private:
    MovieWriter() = default;
    struct Item;
    void run();
    bool encodePicture(const AVFrame& picture, MediaTime time);
    void takeSound(const AVFrame& sound, MediaTime time);
    bool encodeSoundUpTo(int64_t endSample, bool final);
    bool drain(AVCodecContext* codec, AVStream* stream);
    void fail(int error);
    void complete(std::optional<MediaTime> lastPicture,
                  const std::function<void(std::optional<std::string>)>& done);

    std::string path_;
    AVFormatContext* output_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    SwsContext* sws_ = nullptr;
    AVPacket* packet_ = nullptr;
    MediaTime start_;
    int width_ = 0, height_ = 0;

    // Writer thread only.
    int64_t lastPts_ = -1;
    int64_t lastKeyPts_ = 0;
    int64_t frameDuration_ = 1500; // in 1/90000 s
    int64_t videoEnd_ = 0;         // end of the last encoded picture, in samples of 1/48000 s
    int64_t soundNext_ = -1;       // position of the first sample in the fifo; -1 before any sound
    std::string error_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::unique_ptr<Item>> items_;
    size_t queuedPictures_ = 0, queuedSound_ = 0;
    std::atomic<bool> failed_{false};
    std::atomic<bool> finishing_{false};
    std::atomic<size_t> dropped_{0};
    std::thread thread_;
};

} // namespace brisma::capture
