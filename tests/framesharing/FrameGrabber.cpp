// A minimal PipeWire video consumer for the tests: takes COUNT frames from the node named TARGET and
// writes each as DIR/NNN-WIDTHxHEIGHT-BYTES.FORMAT (the negotiated size and pixel format in lower case,
// the bytes that arrived). It follows format changes, which GStreamer's pipewiresrc of this release
// does not, to any size. It takes FORMAT alone (RGBA, RGBx, BGRA or BGRx), RGBA when none is given.
//   framesharing_grab TARGET COUNT DIR [FORMAT]
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// Pairs each SPA format id with the spelling FORMAT must match exactly, which lower-cased also
// becomes the file extension.
struct FormatName {
    spa_video_format format;
    const char* name;
};
// Both main, when parsing FORMAT, and onProcess, when naming files, read this one list; a
// negotiated format missing from it names the file "unknown".
constexpr FormatName kFormats[] = {{SPA_VIDEO_FORMAT_RGBA, "RGBA"},
                                   {SPA_VIDEO_FORMAT_RGBx, "RGBx"},
                                   {SPA_VIDEO_FORMAT_BGRA, "BGRA"},
                                   {SPA_VIDEO_FORMAT_BGRx, "BGRx"}};

// Each char goes through unsigned char first, because std::tolower on a negative char is
// undefined.
std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The stream callbacks share this through their data pointer; format starts zeroed, so the size
// reads 0x0 until a format is negotiated.
struct Grabber {
    pw_main_loop* loop = nullptr;
    pw_stream* stream = nullptr;
    spa_video_info_raw format{};
    int wanted = 0, taken = 0;
    std::string directory;
};

// Each negotiated format overwrites the last, so frames after a format change carry the new size
// and format in their names; a null param leaves the previous one in place.
void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* grabber = static_cast<Grabber*>(data);
    if (id == SPA_PARAM_Format && param)
        spa_format_video_raw_parse(param, &grabber->format);
}

void onProcess(void* data)
{
    auto* grabber = static_cast<Grabber*>(data);
    pw_buffer* buffer = pw_stream_dequeue_buffer(grabber->stream);
    if (!buffer)
        return;
    const spa_data& d = buffer->buffer->datas[0];
    // Empty chunks are neither written nor counted; once all frames are taken, later buffers are
    // still dequeued and given back.
    if (d.data && d.chunk->size > 0 && grabber->taken < grabber->wanted) {
        std::string format = "unknown";
        for (const FormatName& f : kFormats)
            if (f.format == grabber->format.format)
                format = lowerCase(f.name);
        char name[512];
        // For example, with directory /tmp/g, taken 3 and a 320x180 rgba frame of 230400 bytes,
        // this gives /tmp/g/003-320x180-230400.rgba.
        std::snprintf(name, sizeof(name), "%s/%03d-%ux%u-%u.%s", grabber->directory.c_str(), grabber->taken,
                      grabber->format.size.width, grabber->format.size.height, d.chunk->size, format.c_str());
        // If the file cannot be opened, the frame still counts as taken.
        if (FILE* file = std::fopen(name, "wb")) {
            // The frame's bytes start chunk->offset bytes into the mapped data, not at its start.
            std::fwrite(static_cast<const uint8_t*>(d.data) + d.chunk->offset, 1, d.chunk->size, file);
            std::fclose(file);
        }
        ++grabber->taken;
    }
    // Every dequeued buffer goes back to the stream, so the producer can fill it again.
    pw_stream_queue_buffer(grabber->stream, buffer);
    // Quitting here makes pw_main_loop_run return in main.
    if (grabber->taken >= grabber->wanted)
        pw_main_loop_quit(grabber->loop);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s TARGET COUNT DIR [FORMAT]\n", argv[0]);
        return 2;
    }
    spa_video_format wantedFormat = SPA_VIDEO_FORMAT_UNKNOWN;
    // Without a fourth argument "RGBA" is matched, so argv[4] is read below only when it was
    // given.
    for (const FormatName& f : kFormats)
        if (f.name == std::string(argc == 5 ? argv[4] : "RGBA"))
            wantedFormat = f.format;
    if (wantedFormat == SPA_VIDEO_FORMAT_UNKNOWN) {
        std::fprintf(stderr, "%s: no such format: %s\n", argv[0], argv[4]);
        return 2;
    }
    // SIGALRM's default action ends the process, so a grab that stalls stops after 20 s with a
    // failing status instead of hanging.
    alarm(20);
    pw_init(&argc, &argv);
    Grabber grabber;
    grabber.wanted = std::atoi(argv[2]);
    grabber.directory = argv[3];
    grabber.loop = pw_main_loop_new(nullptr);

    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    grabber.stream = pw_stream_new_simple(
        pw_main_loop_get_loop(grabber.loop), "framesharing-grab",
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera",
                          PW_KEY_TARGET_OBJECT, argv[1], nullptr),
        &events, &grabber);

    // Holds the single EnumFormat pod that is offered.
    uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    // The size range runs from 1x1 to UINT32_MAX on each side and the rate from 0/1 to 1000/1, so
    // only the pixel format limits negotiation.
    const spa_rectangle defaultSize = SPA_RECTANGLE(64, 64), minSize = SPA_RECTANGLE(1, 1),
                        maxSize = SPA_RECTANGLE(UINT32_MAX, UINT32_MAX);
    const spa_fraction defaultRate = SPA_FRACTION(0, 1), minRate = SPA_FRACTION(0, 1),
                       maxRate = SPA_FRACTION(1000, 1);
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat,
        SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
        SPA_FORMAT_VIDEO_format, SPA_POD_Id(wantedFormat),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)))};
    // AUTOCONNECT links the stream to the target named in the properties, and MAP_BUFFERS gives
    // d.data mapped memory.
    pw_stream_connect(grabber.stream, PW_DIRECTION_INPUT, PW_ID_ANY,
                      static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_main_loop_run(grabber.loop);

    pw_stream_destroy(grabber.stream);
    pw_main_loop_destroy(grabber.loop);
    pw_deinit();
    // Exits 0 only when all COUNT frames were taken.
    return grabber.taken >= grabber.wanted ? 0 : 1;
}
