// quenmar-agentsim: behaves like a command-line coding agent in a terminal. It prints its work,
// asks for permission or for input, waits for the answer on its terminal, and reports what it
// does to the daemon through the hooks socket named by QUENMAR_HOOKS, as real agents' hooks do.
//
//   quenmar-agentsim [--prompt TEXT] [--step-ms N] [--steps N] [--log FILE]
//
// Answers it understands: Enter or "y" allows a permission request, Esc refuses it; a question,
// and the wait after a finished task, take a line ended by Enter ("exit" ends the program). A
// bracketed paste is taken whole, line breaks included, as terminals paste. Every message it
// takes is appended to the log (--log, else $QUENMAR_AGENT_LOG), one JSON object a line, so a
// test can read what reached the agent.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int g_hooks = -1;
int g_log = -1;
int g_pushedBack = -1; // a byte read ahead, handed out again by readByte
std::string g_session;
termios g_saved{};
bool g_raw = false;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string quote(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Writes all of `text` to `fd`; false when the other end is gone.
bool writeAll(int fd, const std::string &text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= size_t(n);
    }
    return true;
}

void hook(const std::string &event, const std::string &fields)
{
    if (g_hooks < 0)
        return;
    std::string line = "{\"session\":" + quote(g_session) + ",\"event\":" + quote(event);
    if (!fields.empty())
        line += "," + fields;
    line += "}\n";
    if (!writeAll(g_hooks, line)) {
        ::close(g_hooks);
        g_hooks = -1;
    }
}

void connectHooks()
{
    const char *path = std::getenv("QUENMAR_HOOKS");
    const char *session = std::getenv("QUENMAR_SESSION");
    if (!path || !session || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return;
    g_session = session;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return;
    }
    g_hooks = fd;
}

void say(const std::string &text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void restoreTerminal()
{
    if (g_raw)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

void rawTerminal()
{
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0)
        return;
    termios t = g_saved;
    t.c_lflag &= ~tcflag_t(ICANON | ECHO);
    t.c_iflag &= ~tcflag_t(ICRNL | IXON);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) == 0) {
        g_raw = true;
        std::atexit(restoreTerminal);
    }
}

// One byte from the terminal; -1 at its end.
int readByte()
{
    if (g_pushedBack >= 0) {
        const int c = g_pushedBack;
        g_pushedBack = -1;
        return c;
    }
    unsigned char c;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && errno == EINTR)
            continue;
        return -1;
    }
}

// One byte when it comes within `ms`; -2 when none came, -1 at the end of input.
int readByteWithin(int ms)
{
    if (g_pushedBack >= 0)
        return readByte();
    pollfd p{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&p, 1, ms);
        if (n > 0)
            return readByte();
        if (n < 0 && errno == EINTR)
            continue;
        return -2;
    }
}

// What an ESC began: a lone Escape, or a control sequence (its parameters and final byte).
struct Escape
{
    enum Kind { Lone, Sequence, End } kind = Lone;
    std::string params;
    int final = 0;
};

// Reads what follows an ESC. Terminals send a sequence's bytes together; an ESC followed by
// anything but "[" (or by nothing for a moment) is a lone Escape, and what followed it stays
// unread for the next reader (an answer typed right after an Escape keeps its first letter).
Escape readEscape()
{
    Escape e;
    const int next = readByteWithin(50);
    if (next == -1) {
        e.kind = Escape::End;
        return e;
    }
    if (next == -2)
        return e;
    if (next != '[') {
        g_pushedBack = next;
        return e;
    }
    e.kind = Escape::Sequence;
    for (int c; (c = readByte()) >= 0;) {
        if (c >= 0x40 && c <= 0x7e) {
            e.final = c;
            return e;
        }
        e.params += char(c);
        if (e.params.size() > 32)
            break;
    }
    e.kind = Escape::End;
    return e;
}

// A line typed at the terminal, echoed as it comes; nothing at the end of input. Inside a
// bracketed paste (ESC [200~ ... ESC [201~) a line break is part of the text.
bool readLine(std::string &line)
{
    line.clear();
    bool pasting = false;
    bool lastWasCr = false;
    for (;;) {
        int c = readByte();
        if (c < 0)
            return false;
        const bool afterCr = lastWasCr;
        lastWasCr = false;
        if (c == 27) {
            const Escape e = readEscape();
            if (e.kind == Escape::End)
                return false;
            if (e.kind == Escape::Sequence && e.final == '~' && e.params == "200")
                pasting = true;
            else if (e.kind == Escape::Sequence && e.final == '~' && e.params == "201")
                pasting = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (!pasting) {
                say("\n");
                return true;
            }
            lastWasCr = c == '\r';
            if (c == '\n' && afterCr)
                continue; // CR LF is one line break
            line += '\n';
            say("\n");
            continue;
        }
        if (c == 127 || c == 8) {
            if (!line.empty()) {
                line.pop_back();
                say("\b \b");
            }
            continue;
        }
        if (c == 3)
            std::exit(130);
        if (c >= 0x20 || c == '\t') {
            line += char(c);
            std::string echo(1, char(c));
            say(echo);
        }
    }
}

// Notes a message the agent took in its log.
void logMessage(const std::string &text)
{
    if (g_log >= 0 && !text.empty())
        writeAll(g_log, "{\"at\":" + std::to_string(nowMs()) + ",\"text\":" + quote(text) + "}\n");
}

void openLog(const std::string &path)
{
    if (path.empty())
        return;
    g_log = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

void chat(const std::string &role, const std::string &text, int steps, const std::vector<std::string> &did)
{
    std::string list = "[";
    for (size_t i = 0; i < did.size(); ++i)
        list += (i ? "," : "") + quote(did[i]);
    list += "]";
    hook("chat",
         "\"role\":" + quote(role) + ",\"text\":" + quote(text) + ",\"steps\":" + std::to_string(steps)
             + ",\"did\":" + list);
}

// Waits for a line: a question ("input"), or the next task after a finished one ("done", with
// the agent's closing words as the text).
bool askLine(const char *kind, const std::string &text, std::string &answer)
{
    // After a task the terminal asks "What next?"; the hook carries the agent's closing words.
    say("\n\x1b[1m? " + (std::strcmp(kind, "input") == 0 ? text : std::string("What next?")) + "\x1b[0m\n> ");
    hook("waiting", std::string("\"kind\":\"") + kind + "\",\"text\":" + quote(text));
    const bool ok = readLine(answer);
    hook("running", "");
    if (ok)
        logMessage(answer);
    return ok;
}

// 1 allowed, 0 refused, -1 end of input.
int askPermission(const std::string &tool, const std::string &what)
{
    say("\n\x1b[1m" + tool + ": " + what + "\x1b[0m\n  Allow? [Enter] yes  [Esc] no\n");
    hook("waiting", "\"kind\":\"permission\",\"text\":" + quote(what) + ",\"tool\":" + quote(tool));
    int result = -1;
    for (;;) {
        const int c = readByte();
        if (c < 0)
            break;
        if (c == '\r' || c == '\n' || c == 'y' || c == 'Y') {
            result = 1;
            break;
        }
        if (c == 27) {
            // A lone Escape refuses; a key's sequence (an arrow, a paste marker) does not.
            const Escape e = readEscape();
            if (e.kind == Escape::End)
                break;
            if (e.kind == Escape::Sequence)
                continue;
            result = 0;
            break;
        }
        if (c == 'n' || c == 'N') {
            result = 0;
            break;
        }
        if (c == 3)
            std::exit(130);
    }
    hook("running", "");
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    std::string prompt;
    std::string logPath;
    if (const char *env = std::getenv("QUENMAR_AGENT_LOG"))
        logPath = env;
    int stepMs = 120;
    int steps = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--prompt" && i + 1 < argc)
            prompt = argv[++i];
        else if (a == "--step-ms" && i + 1 < argc)
            stepMs = std::atoi(argv[++i]);
        else if (a == "--steps" && i + 1 < argc)
            steps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--log" && i + 1 < argc)
            logPath = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::puts("usage: quenmar-agentsim [--prompt TEXT] [--step-ms N] [--steps N] [--log FILE]");
            return 0;
        }
    }
    std::string name = argv[0];
    if (const auto slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.rfind("quenmar-", 0) == 0)
        name = name.substr(8);
    const std::string budgetOf = name == "codex" ? "codex" : "claude";

    ::signal(SIGPIPE, SIG_IGN);
    openLog(logPath);
    connectHooks();
    rawTerminal();
    hook("hello", "\"agent\":" + quote(name));
    const long long at = nowMs();
    hook("limits",
         "\"limits\":{\"agent\":" + quote(budgetOf) + ",\"at\":" + std::to_string(at)
             + ",\"five_hour\":{\"used\":12.5,\"resets_at\":" + std::to_string(at / 1000 + 3600)
             + ",\"window_minutes\":300},\"seven_day\":{\"used\":40,\"resets_at\":"
             + std::to_string(at / 1000 + 3 * 86400) + ",\"window_minutes\":10080}}");
    say("\x1b[1m" + name + "\x1b[0m (simulated agent)\n");

    if (prompt.empty() && !askLine("input", "What should I work on?", prompt))
        return 0;
    for (;;) {
        std::string closing;
        prompt = trim(prompt);
        if (prompt == "exit" || prompt == "/exit" || prompt == "quit") {
            say("Bye.\n");
            return 0;
        }
        if (!prompt.empty()) {
            chat("user", prompt, 0, {});
            say("\x1b[32m●\x1b[0m Working on: " + prompt + "\n");
            std::vector<std::string> did;
            for (int i = 1; i <= steps; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
                const std::string step = "Step " + std::to_string(i) + ": read src/part" + std::to_string(i) + ".cpp";
                say("  ⎿ " + step + "\n");
                did.push_back(step);
            }
            const int allowed = askPermission("Bash", "make test");
            if (allowed < 0)
                return 0;
            if (allowed == 1) {
                say("  ⎿ make test: 12 passed\n");
                did.push_back("Ran make test");
                closing = "Done with \"" + prompt + "\": the tests pass.";
            } else {
                say("  ⎿ not run\n");
                closing = "Stopped before running the tests, as you asked.";
            }
            chat("agent", closing, int(did.size()), did);
            say("\x1b[32m●\x1b[0m " + closing + "\n");
        }
        const bool more = closing.empty() ? askLine("input", "What next?", prompt) : askLine("done", closing, prompt);
        if (!more)
            return 0;
    }
}
