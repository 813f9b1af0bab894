/*
 * Declares, as plain C++ structs, enums and constants, the binary interface that the host and this
 * plug-in use to exchange function tables, events, audio buffers and extension data. Each side
 * exposes tables of function pointers, and each function takes its own table as its first
 * argument. An extension is found by comparing its id string and casting the returned pointer to
 * the matching struct. The byte layout must match the host's exactly, so the static_asserts at the
 * end pin sizes and field offsets, and the build fails if a field is added, reordered or retyped.
 */
#pragma once

// The CLAP 1.2.7 C interface, as far as QUAREL EQ uses it: the plug-in side of every extension we
// offer and the host side of every extension we call. Layouts are checked below for x86-64.

#include <cstddef>
#include <cstdint>

// Plain layouts: the language linkage of the structs does not change them; only clap_entry needs C linkage.
//---------------------------------------------------------------------------------------------- core
struct clap_version_t
{
    // Three 32-bit fields and no pointer, so the struct is 12 bytes with 4-byte alignment. It
    // needs padding to 16 wherever it precedes a pointer.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

inline constexpr clap_version_t kClapVersion { 1, 2, 7 };

// Looks only at major, so {1,0,0} and {2,5,0} both pass while {0,9,9} fails. Minor and revision
// never decide compatibility.
inline constexpr bool clapVersionIsCompatible (clap_version_t v) { return v.major >= 1; }

using clap_id = uint32_t;
// All bits set, so id 0 stays an ordinary usable id, such as the note port id 0 given out by the
// callbacks.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// These are the capacities of the inline char arrays below. A copied string must leave room for
// its terminating zero, so a name holds at most 255 characters.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// The host's table, passed to create_plugin. host_data belongs to the host, and each function
// pointer receives this table back so the host can find its own state.
struct clap_host_t
{
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns the host's table for an extension id, or null if the host lacks that extension. The
    // caller casts the result to the matching clap_host_*_t struct.
    const void* (*get_extension) (const clap_host_t* host, const char* extension_id);
    void (*request_restart) (const clap_host_t* host);
    void (*request_process) (const clap_host_t* host);
    // Asks the host to call the plug-in's on_main_thread later. request_process asks it to resume
    // process calls, and request_restart asks for a deactivate and reactivate.
    void (*request_callback) (const clap_host_t* host);
};

struct clap_plugin_descriptor_t
{
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // Points at an array of feature strings that ends with a null pointer.
    const char* const* features;
};

//-------------------------------------------------------------------------------------------- events
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum : uint16_t
{
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// The first member of every event. size covers the whole concrete event, so a reader can check it
// before casting the header to, for example, clap_event_param_value_t. time is the frame offset
// within the block being processed.
struct clap_event_header_t
{
    uint32_t size;
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// Sets one parameter at header.time. param_id is the id from clap_param_info_t, and cookie echoes
// the info's cookie. note_id, port_index, channel and key narrow the change to a voice, with -1
// meaning any.
struct clap_event_param_value_t
{
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Given in the parameter's own units, between its info's min_value and max_value, not
    // normalised to 0..1.
    double value;
};

// Marks the start or end of a user edit of param_id and carries no value. Its size is 16 header
// bytes plus a 4-byte id, which is 20.
struct clap_event_param_gesture_t
{
    clap_event_header_t header;
    clap_id param_id;
};

// One short MIDI message; data[0] is the status byte. The three bytes sit at offsets 18 to 20, and
// alignment pads the struct to 24.
struct clap_event_midi_t
{
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
};

// A read-only event list owned by the host. size gives the count and get returns the header at an
// index from 0 to size-1. The reader casts that header after checking space_id and type.
struct clap_input_events_t
{
    void* ctx;
    uint32_t (*size) (const clap_input_events_t* list);
    const clap_event_header_t* (*get) (const clap_input_events_t* list, uint32_t index);
};

// try_push returns false when the host refuses the event, so a caller has to cope with a refused
// push.
struct clap_output_events_t
{
    void* ctx;
    bool (*try_push) (const clap_output_events_t* list, const clap_event_header_t* event);
};

//------------------------------------------------------------------------------------------- process
struct clap_event_transport_t; // read by nobody here

// One audio port for one process call. data32 or data64 holds channel_count channel pointers, each
// with frames_count samples. latency is the port's delay in samples.
struct clap_audio_buffer_t
{
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n set means channel n holds one value for the whole block. With 64 bits, only the first
    // 64 channels can be marked.
    uint64_t constant_mask;
};

using clap_process_status = int32_t;
// CLAP_PROCESS_ERROR is 0, so a zeroed status or a failed callback reports an error rather than
// success.
enum : clap_process_status
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    // CONTINUE_IF_NOT_QUIET keeps processing only while the output is not silent. TAIL keeps it
    // running until the plug-in's tail ends. SLEEP lets the host stop calling until new events
    // arrive.
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

struct clap_process_t
{
    // A running sample counter; the host passes -1 when it keeps none.
    int64_t steady_time;
    uint32_t frames_count;
    // This may be null. Its struct is only declared, so nothing here can dereference it.
    const clap_event_transport_t* transport;
    const clap_audio_buffer_t* audio_inputs;
    // Outputs are not const because the plug-in writes its samples into the host's channel arrays.
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

//-------------------------------------------------------------------------------------------- plugin
struct clap_plugin_t
{
    // plugin_data is free for the plug-in's own use; desc points at the descriptor of the created
    // type.
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    // The host's expected order is init once, then activate/deactivate pairs. Within each active
    // period come start_processing, the process calls and stop_processing, all on the audio
    // thread. destroy comes last.
    bool (*init) (const clap_plugin_t* plugin);
    void (*destroy) (const clap_plugin_t* plugin);
    // min_frames_count and max_frames_count bound every later frames_count until deactivate, so
    // buffers can be sized here instead of in process.
    bool (*activate) (const clap_plugin_t* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const clap_plugin_t* plugin);
    bool (*start_processing) (const clap_plugin_t* plugin);
    void (*stop_processing) (const clap_plugin_t* plugin);
    void (*reset) (const clap_plugin_t* plugin);
    clap_process_status (*process) (const clap_plugin_t* plugin, const clap_process_t* process);
    const void* (*get_extension) (const clap_plugin_t* plugin, const char* id);
    // The host runs this on the main thread after the plug-in has asked through
    // clap_host_t::request_callback.
    void (*on_main_thread) (const clap_plugin_t* plugin);
};

//------------------------------------------------------------------------------------ entry, factory
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Enumerates plug-in types by index, from 0 to get_plugin_count()-1, and creates an instance from
// a descriptor id.
struct clap_plugin_factory_t
{
    uint32_t (*get_plugin_count) (const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const clap_plugin_factory_t* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin) (const clap_plugin_factory_t* factory, const clap_host_t* host, const char* plugin_id);
};

// The struct behind the exported entry symbol. init receives the plug-in file's path once after
// loading, get_factory looks up a factory by an id such as CLAP_PLUGIN_FACTORY_ID, and deinit
// undoes init.
struct clap_plugin_entry_t
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
};

//--------------------------------------------------------------------------------------- audio ports
inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
// Standard port type names, matched against the contents of clap_audio_port_info_t::port_type.
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// Bit flags for clap_audio_port_info_t::flags. IS_MAIN marks the primary port of a direction, and
// the 64-bit flags concern whether data64 may be used.
enum : uint32_t
{
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

// Filled by the plug-in into memory the host owns. name is an inline array, so its text must fit
// in 255 bytes plus a zero. in_place_pair names the opposite-direction port that may share
// buffers, or CLAP_INVALID_ID.
struct clap_audio_port_info_t
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};

// Both functions are asked per direction. index runs from 0 to count(plugin, is_input)-1.
struct clap_plugin_audio_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
};

inline constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";

// One ready-made port layout the host can offer. Each main_* channel count and type has meaning
// only when the matching has_main_* flag is true.
struct clap_audio_ports_config_t
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config_t
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);
    // The callbacks in this plug-in refuse select while active, so the port layout changes only
    // between activations.
    bool (*select) (const clap_plugin_t* plugin, clap_id config_id);
};

inline constexpr char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports";

// One requested change to a port, chosen by direction and index. What port_details points to
// depends on port_type.
struct clap_audio_port_configuration_request_t
{
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;
    const void* port_details;
};

struct clap_plugin_configurable_audio_ports_t
{
    // can_apply_configuration only tests the whole request list. apply_configuration commits it,
    // and both take request_count entries from requests.
    bool (*can_apply_configuration) (const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t request_count);
    bool (*apply_configuration) (const clap_plugin_t* plugin, const clap_audio_port_configuration_request_t* requests, uint32_t request_count);
};

//-------------------------------------------------------------------------------------------- params
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";

// Bits for clap_param_info_t::flags. Bits 6 to 9 and 11 to 14 are left undeclared here.
enum : uint32_t
{
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

// Hosts store automation by id, so it must stay stable across sessions. cookie is handed back in
// later events for this parameter. min, max and default are in the parameter's own units.
struct clap_param_info_t
{
    clap_id id;
    uint32_t flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

// get_info takes an index from 0 to count()-1, while get_value and the text conversions take the
// id. flush handles parameter events while no process call is running.
struct clap_plugin_params_t
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

enum : uint32_t
{
    // Flags for clap_host_params_t::rescan telling the host which parts of the parameter list to
    // reread.
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

struct clap_host_params_t
{
    void (*rescan) (const clap_host_t* host, uint32_t flags);
    void (*clear) (const clap_host_t* host, clap_id param_id, uint32_t flags);
    // Asks the host to call flush, or process, soon, so that changes made outside processing reach
    // it.
    void (*request_flush) (const clap_host_t* host);
};

//--------------------------------------------------------------------------------------------- state
inline constexpr char CLAP_EXT_STATE[] = "clap.state";

struct clap_istream_t
{
    void* ctx;
    // Returns the number of bytes read, 0 at end of stream, or a negative value on error. It may
    // return fewer than size bytes, so a loader has to loop.
    int64_t (*read) (const clap_istream_t* stream, void* buffer, uint64_t size);
};

struct clap_ostream_t
{
    void* ctx;
    // Returns the number of bytes written, or a negative value on error. A short write means the
    // caller must write again from where it stopped.
    int64_t (*write) (const clap_ostream_t* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state_t
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t
{
    // Tells the host that its saved state no longer matches the plug-in.
    void (*mark_dirty) (const clap_host_t* host);
};

//-------------------------------------------------------------------------------------------- render
inline constexpr char CLAP_EXT_RENDER[] = "clap.render";

using clap_plugin_render_mode = int32_t;
enum : clap_plugin_render_mode
{
    CLAP_RENDER_REALTIME = 0, // the host plays to its audio device
    CLAP_RENDER_OFFLINE = 1,  // the host renders as fast as it can (an export, a bounce)
};

struct clap_plugin_render_t
{
    // Returning true would tie the plug-in to the audio device's pace. set returns false when a
    // mode is refused.
    bool (*has_hard_realtime_requirement) (const clap_plugin_t* plugin);
    bool (*set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
};

//------------------------------------------------------------------------------------------- latency
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";

struct clap_plugin_latency_t
{
    // Returns the latency in samples. After a change, the plug-in has to tell the host through
    // clap_host_latency_t::changed.
    uint32_t (*get) (const clap_plugin_t* plugin);
};

struct clap_host_latency_t
{
    void (*changed) (const clap_host_t* host);
};

//---------------------------------------------------------------------------------------- note ports
inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

enum : uint32_t
{
    // Dialect bits; supported_dialects may combine several, while preferred_dialect names one of
    // them.
    CLAP_NOTE_DIALECT_CLAP = 1u << 0,
    CLAP_NOTE_DIALECT_MIDI = 1u << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info_t
{
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports_t
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);
};

//----------------------------------------------------------------------------------------------- gui
inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";

// api says which union member is valid: x11 holds an X window id as an integer, cocoa a view
// pointer and win32 a window handle.
struct clap_window_t
{
    const char* api;
    union
    {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
};

struct clap_gui_resize_hints_t
{
    // aspect_ratio_width and aspect_ratio_height count only when preserve_aspect_ratio is true.
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// adjust_size rewrites the given width and height in place to a size the plug-in accepts. get_size
// and adjust_size report through pointers, while set_size only takes values.
struct clap_plugin_gui_t
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
};

struct clap_host_gui_t
{
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    // Reports that a floating window was closed by the user. was_destroyed says whether the GUI
    // was torn down as well.
    void (*closed) (const clap_host_t* host, bool was_destroyed);
};

//------------------------------------------------------------------------------- posix fd and timers
inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum : uint32_t
{
    CLAP_POSIX_FD_READ = 1u << 0,
    CLAP_POSIX_FD_WRITE = 1u << 1,
    CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support_t
{
    // Called on the main thread when a descriptor registered through clap_host_posix_fd_support_t
    // becomes ready. flags holds the CLAP_POSIX_FD_* bits that fired.
    void (*on_fd) (const clap_plugin_t* plugin, int fd, uint32_t flags);
};

struct clap_host_posix_fd_support_t
{
    bool (*register_fd) (const clap_host_t* host, int fd, uint32_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, uint32_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
};

inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

struct clap_plugin_timer_support_t
{
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
};

struct clap_host_timer_support_t
{
    // register_timer writes the new id through timer_id. The host then calls on_timer with that id
    // about every period_ms milliseconds.
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
};

//---------------------------------------------------------------------------- layout checks (x86-64)
static_assert (sizeof (void*) == 8, "the layouts below are checked for 64-bit targets");

static_assert (sizeof (clap_version_t) == 12);
// The 12-byte version is padded to 16 for pointer alignment, followed by three 8-byte pointers: 16
// + 3 × 8 = 40.
static_assert (sizeof (clap_plugin_entry_t) == 40 && offsetof (clap_plugin_entry_t, init) == 16
               && offsetof (clap_plugin_entry_t, get_factory) == 32);
static_assert (sizeof (clap_plugin_factory_t) == 24);
// After the padded version come nine pointers, so 16 + 9 × 8 = 88. description is the eighth
// pointer, at 16 + 7 × 8 = 72.
static_assert (sizeof (clap_plugin_descriptor_t) == 88 && offsetof (clap_plugin_descriptor_t, id) == 16
               && offsetof (clap_plugin_descriptor_t, description) == 72 && offsetof (clap_plugin_descriptor_t, features) == 80);
// After the version, five data pointers put get_extension at 16 + 5 × 8 = 56. Three more pointers
// end at 88.
static_assert (sizeof (clap_host_t) == 88 && offsetof (clap_host_t, host_data) == 16
               && offsetof (clap_host_t, get_extension) == 56 && offsetof (clap_host_t, request_callback) == 80);
// Two data pointers, then ten function pointers. process is the eighth pointer, at 72, and
// on_main_thread the last, at 88.
static_assert (sizeof (clap_plugin_t) == 96 && offsetof (clap_plugin_t, init) == 16
               && offsetof (clap_plugin_t, process) == 72 && offsetof (clap_plugin_t, on_main_thread) == 88);

// The fields 4 + 4 + 2 + 2 + 4 fill exactly 16 bytes with no padding.
static_assert (sizeof (clap_event_header_t) == 16 && offsetof (clap_event_header_t, space_id) == 8
               && offsetof (clap_event_header_t, type) == 10 && offsetof (clap_event_header_t, flags) == 12);
// param_id ends at 20 and cookie is aligned up to 24. The short fields end at 42, so the double is
// aligned up to 48, giving 56 in all.
static_assert (sizeof (clap_event_param_value_t) == 56 && offsetof (clap_event_param_value_t, param_id) == 16
               && offsetof (clap_event_param_value_t, cookie) == 24 && offsetof (clap_event_param_value_t, note_id) == 32
               && offsetof (clap_event_param_value_t, port_index) == 36 && offsetof (clap_event_param_value_t, channel) == 38
               && offsetof (clap_event_param_value_t, key) == 40 && offsetof (clap_event_param_value_t, value) == 48);
static_assert (sizeof (clap_event_param_gesture_t) == 20);
// port_index sits at 16 and data at 18..20. The 21 bytes round up to the 4-byte alignment, giving
// 24.
static_assert (sizeof (clap_event_midi_t) == 24 && offsetof (clap_event_midi_t, port_index) == 16
               && offsetof (clap_event_midi_t, data) == 18);
static_assert (sizeof (clap_input_events_t) == 24 && sizeof (clap_output_events_t) == 16);

static_assert (sizeof (clap_audio_buffer_t) == 32 && offsetof (clap_audio_buffer_t, channel_count) == 16
               && offsetof (clap_audio_buffer_t, latency) == 20 && offsetof (clap_audio_buffer_t, constant_mask) == 24);
// steady_time fills 0..8 and frames_count 8..12. transport is padded to 16, and the two counts
// share 40..48 between the pointers.
static_assert (sizeof (clap_process_t) == 64 && offsetof (clap_process_t, frames_count) == 8
               && offsetof (clap_process_t, transport) == 16 && offsetof (clap_process_t, audio_inputs) == 24
               && offsetof (clap_process_t, audio_outputs) == 32 && offsetof (clap_process_t, audio_inputs_count) == 40
               && offsetof (clap_process_t, audio_outputs_count) == 44 && offsetof (clap_process_t, in_events) == 48
               && offsetof (clap_process_t, out_events) == 56);

// The 256-byte name runs from 4 to 260. port_type is padded from 268 to 272, and in_place_pair
// ends at 284, which rounds to 288.
static_assert (sizeof (clap_audio_port_info_t) == 288 && offsetof (clap_audio_port_info_t, name) == 4
               && offsetof (clap_audio_port_info_t, flags) == 260 && offsetof (clap_audio_port_info_t, channel_count) == 264
               && offsetof (clap_audio_port_info_t, port_type) == 272 && offsetof (clap_audio_port_info_t, in_place_pair) == 280);
static_assert (sizeof (clap_plugin_audio_ports_t) == 16);
// The flags and counts after the name end at 272. Each port type pointer is aligned up to a
// multiple of 8, so the struct ends at 304.
static_assert (sizeof (clap_audio_ports_config_t) == 304 && offsetof (clap_audio_ports_config_t, input_port_count) == 260
               && offsetof (clap_audio_ports_config_t, has_main_input) == 268
               && offsetof (clap_audio_ports_config_t, main_input_channel_count) == 272
               && offsetof (clap_audio_ports_config_t, main_input_port_type) == 280
               && offsetof (clap_audio_ports_config_t, has_main_output) == 288
               && offsetof (clap_audio_ports_config_t, main_output_channel_count) == 292
               && offsetof (clap_audio_ports_config_t, main_output_port_type) == 296);
static_assert (sizeof (clap_plugin_audio_ports_config_t) == 24);
// The bool is padded to 4 before port_index, and port_type is padded from 12 to 16.
static_assert (sizeof (clap_audio_port_configuration_request_t) == 32
               && offsetof (clap_audio_port_configuration_request_t, port_index) == 4
               && offsetof (clap_audio_port_configuration_request_t, channel_count) == 8
               && offsetof (clap_audio_port_configuration_request_t, port_type) == 16
               && offsetof (clap_audio_port_configuration_request_t, port_details) == 24);
static_assert (sizeof (clap_plugin_configurable_audio_ports_t) == 16);

// Two ids fill 8 bytes, then cookie takes 8..16. name ends at 272 and module, 1024 bytes, at 1296.
// Three doubles follow, ending at 1320.
static_assert (sizeof (clap_param_info_t) == 1320 && offsetof (clap_param_info_t, cookie) == 8
               && offsetof (clap_param_info_t, name) == 16 && offsetof (clap_param_info_t, module) == 272
               && offsetof (clap_param_info_t, min_value) == 1296 && offsetof (clap_param_info_t, default_value) == 1312);
static_assert (sizeof (clap_plugin_params_t) == 48 && sizeof (clap_host_params_t) == 24);

static_assert (sizeof (clap_istream_t) == 16 && sizeof (clap_ostream_t) == 16);
static_assert (sizeof (clap_plugin_state_t) == 16 && sizeof (clap_host_state_t) == 8);
static_assert (sizeof (clap_plugin_latency_t) == 8 && sizeof (clap_host_latency_t) == 8);
static_assert (sizeof (clap_plugin_render_mode) == 4 && sizeof (clap_plugin_render_t) == 16);

// There is no pointer, so alignment stays 4 and the struct ends at 12 + 256 = 268.
static_assert (sizeof (clap_note_port_info_t) == 268 && offsetof (clap_note_port_info_t, name) == 12);
static_assert (sizeof (clap_plugin_note_ports_t) == 16);

static_assert (sizeof (clap_window_t) == 16 && offsetof (clap_window_t, x11) == 8);
// Three bools are padded to 4, and two 32-bit values follow, giving 12.
static_assert (sizeof (clap_gui_resize_hints_t) == 12 && offsetof (clap_gui_resize_hints_t, aspect_ratio_width) == 4);
// Fifteen and five function pointers, at 8 bytes each.
static_assert (sizeof (clap_plugin_gui_t) == 120 && sizeof (clap_host_gui_t) == 40);

static_assert (sizeof (clap_plugin_posix_fd_support_t) == 8 && sizeof (clap_host_posix_fd_support_t) == 24);
static_assert (sizeof (clap_plugin_timer_support_t) == 8 && sizeof (clap_host_timer_support_t) == 16);
