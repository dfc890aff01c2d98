#pragma once

// An X server of one's own (Xvfb), and what a desktop does to a program's window from
// outside on it, for the window benchmarks and the tests that run kestrun under Xvfb (plain
// xcb, no window manager needed): the program's
// top-level window found by its process id, the updates drawn into it (X Damage: each
// drawing request that reaches the window, such as the buffer swap of a frame, reports
// once), the window manager's close request (WM_DELETE_WINDOW), whether a window is mapped,
// and a stand-in system tray: the owner of the tray selection, as a panel's tray is, so that
// a program that closes to the tray finds one and hides its window, and that sees the
// programs asking to dock their icons.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <memory>

#include <sys/types.h>

namespace x11 {

// An xcb reply, freed with the C library's free as xcb wants.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T *reply)
{
    return Reply<T>(reply, &std::free);
}

// Xvfb on the first free display number, which it names itself (-displayfd); it stays as
// it is when its last client leaves (-noreset), ready for the next program. `display` is
// ":N", empty when there is no Xvfb (`found` false) or it did not name its display within a
// minute (`errors` then says what it said).
class VirtualServer
{
public:
    VirtualServer()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return;
        m_found = true;
        m_server.start(program, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
        if (!m_server.waitForStarted(kStartBudgetMs))
            return;
        QElapsedTimer clock;
        clock.start();
        // The number comes alone on a line of its own.
        while (clock.elapsed() < kStartBudgetMs && m_server.state() == QProcess::Running) {
            if (!m_server.canReadLine()) {
                m_server.waitForReadyRead(100);
                continue;
            }
            bool number = false;
            const int displayNumber = m_server.readLine().trimmed().toInt(&number);
            if (number) {
                display = ':' + QByteArray::number(displayNumber);
                return;
            }
        }
    }

    ~VirtualServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(kStartBudgetMs))
            m_server.kill();
        m_server.waitForFinished(kStartBudgetMs);
    }

    VirtualServer(const VirtualServer &) = delete;
    VirtualServer &operator=(const VirtualServer &) = delete;

    bool found() const { return m_found; }
    QByteArray errors() { return m_server.readAllStandardError(); }

    QByteArray display;

private:
    static constexpr int kStartBudgetMs = 60000;

    QProcess m_server;
    bool m_found = false;
};

class Desktop
{
public:
    // Connects to `display` (":N").
    explicit Desktop(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), &m_screen);
        if (xcb_connection_has_error(m_connection))
            return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; screens.rem && i < m_screen; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            m_root = screens.data->root;
    }

    ~Desktop()
    {
        stopTray();
        xcb_disconnect(m_connection);
    }

    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool isOpen() const { return m_root != 0; }

    // The largest mapped top-level window that names `pid` as its process (_NET_WM_PID, as
    // Qt sets it); 0 when there is none.
    xcb_window_t windowOf(pid_t pid)
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        auto tree = own(xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
        if (!tree || pidAtom == XCB_ATOM_NONE)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        xcb_window_t best = 0;
        long bestArea = -1;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t window = children[i];
            auto property = own(xcb_get_property_reply(
                m_connection, xcb_get_property(m_connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
            if (!property || xcb_get_property_value_length(property.get()) != 4)
                continue;
            std::uint32_t owner = 0;
            std::memcpy(&owner, xcb_get_property_value(property.get()), sizeof owner);
            if (owner != std::uint32_t(pid) || !isMapped(window))
                continue;
            auto geometry = own(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
            const long area = geometry ? long(geometry->width) * geometry->height : 0;
            if (area > bestArea) {
                best = window;
                bestArea = area;
            }
        }
        return best;
    }

    bool isMapped(xcb_window_t window)
    {
        auto attributes = own(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    }

    // Starts counting the drawing requests that reach `window`; false without the Damage
    // extension.
    bool watchUpdates(xcb_window_t window)
    {
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(m_connection, &xcb_damage_id);
        if (!extension || !extension->present)
            return false;
        auto version = own(xcb_damage_query_version_reply(
            m_connection, xcb_damage_query_version(m_connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        if (!version)
            return false;
        m_damageEvent = std::uint8_t(extension->first_event + XCB_DAMAGE_NOTIFY);
        const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
        xcb_damage_create(m_connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_connection);
        return true;
    }

    // The drawing requests reported since the last call: each reports its rectangles, all
    // but the last flagged "more".
    int takeUpdates()
    {
        int count = 0;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if (m_damageEvent && (event->response_type & 0x7f) == m_damageEvent
                && !(reinterpret_cast<xcb_damage_notify_event_t *>(event)->level & 0x80))
                ++count;
            std::free(event);
        }
        return count;
    }

    // What a window manager sends when the user closes a window (its title bar's close
    // button, Alt+F4).
    bool requestClose(xcb_window_t window)
    {
        const xcb_void_cookie_t cookie = sendMessage(window, XCB_EVENT_MASK_NO_EVENT, atom("WM_PROTOCOLS"),
                                                     {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME});
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return error == nullptr;
    }

    // Takes the tray selection of the screen (_NET_SYSTEM_TRAY_Sn) and announces it on the
    // root window (MANAGER), as a tray does when it starts. Icons that ask to be docked are
    // not drawn: only the tray's presence matters here.
    bool startTray()
    {
        if (m_tray)
            return true;
        m_tray = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, m_root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S" + QByteArray::number(m_screen));
        xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
        auto owner = own(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection),
                                                       nullptr));
        if (!owner || owner->owner != m_tray) {
            stopTray();
            return false;
        }
        sendMessage(m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, atom("MANAGER"), {XCB_CURRENT_TIME, selection, m_tray});
        xcb_flush(m_connection);
        return true;
    }

    // Whether a program has asked the stand-in tray to dock an icon since the last call
    // (SYSTEM_TRAY_REQUEST_DOCK, the message a tray icon sends once it has found the tray).
    // Takes every event waiting, as takeUpdates does.
    bool takeDockRequest()
    {
        const xcb_atom_t opcode = atom("_NET_SYSTEM_TRAY_OPCODE");
        bool requested = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (m_tray && message->window == m_tray && message->type == opcode
                    && message->data.data32[1] == kRequestDock)
                    requested = true;
            }
            std::free(event);
        }
        return requested;
    }

    // The tray goes away (its window with it, which gives up the selection).
    void stopTray()
    {
        if (!m_tray)
            return;
        xcb_destroy_window(m_connection, m_tray);
        xcb_flush(m_connection);
        m_tray = 0;
    }

private:
    static constexpr std::uint32_t kRequestDock = 0;

    // A client message of 32-bit items about `window`, sent to it with `mask`.
    xcb_void_cookie_t sendMessage(xcb_window_t window, std::uint32_t mask, xcb_atom_t type,
                                  std::initializer_list<std::uint32_t> items)
    {
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = type;
        std::copy(items.begin(), items.begin() + std::min<size_t>(items.size(), 5), event.data.data32);
        return xcb_send_event_checked(m_connection, 0, window, mask, reinterpret_cast<const char *>(&event));
    }

    xcb_atom_t atom(const QByteArray &name)
    {
        auto reply = own(xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.constData()), nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t *m_connection = nullptr;
    int m_screen = 0;
    xcb_window_t m_root = 0;
    xcb_window_t m_tray = 0;
    std::uint8_t m_damageEvent = 0;
};

} // namespace x11
