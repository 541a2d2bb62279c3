#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisma::capture {

// A capture device that stands for a connected phone.
struct CaptureDevice {
    enum class Kind { Video4Linux, Simulated };
    Kind kind = Kind::Video4Linux;
    std::string id;   // stable: the /dev/v4l/by-id name, else the bus, else the node
    std::string name; // the card name
    std::string node; // /dev/videoN for Video4Linux devices

    bool operator==(const CaptureDevice&) const = default;
};

// One picture size a device offers, in the order the driver lists them.
struct PictureFormat {
    uint32_t pixelFormat = 0; // V4L2 fourcc
    int width = 0;
    int height = 0;
};

// The largest picture (by area); the first listed among equals. Nothing when the list is empty.
std::optional<size_t> largestFormat(const std::vector<PictureFormat>& formats);

// Whether QUERYCAP's capabilities describe a video capture node (not a metadata or output node).
bool isCaptureNode(uint32_t capabilities, uint32_t deviceCaps);

// The environment variables of the simulated phone, a test and demo aid: BRISMA_SIMULATED_PHONE (its
// value the name shown) makes it appear; with BRISMA_SIMULATED_PHONE_PLUG naming a file, it is plugged in
// only while that file exists; BRISMA_SIMULATED_PHONE_ID gives it another id than "simulated-phone" (a
// device names itself, so tests need ids a device could choose).
constexpr const char* simulatedPhoneVariable = "BRISMA_SIMULATED_PHONE";
constexpr const char* simulatedPlugVariable = "BRISMA_SIMULATED_PHONE_PLUG";
constexpr const char* simulatedIdVariable = "BRISMA_SIMULATED_PHONE_ID";
constexpr const char* simulatedPhoneId = "simulated-phone";

// Capture devices in discovery order: Video4Linux2 capture nodes by node number, then the simulated phone.
std::vector<CaptureDevice> discoverDevices();

// The picture sizes a Video4Linux2 node offers (single-planar capture).
std::vector<PictureFormat> listFormats(int fd);

} // namespace brisma::capture
