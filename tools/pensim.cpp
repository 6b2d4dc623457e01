// pensim: plays the reading station with a pen in it, for the demo, the
// end-to-end tests and the benchmark. Serves a new pseudo-terminal (its path
// is the first line on standard output) or a given serial device, answers the
// pen commands with the stored state, and can misbehave on demand.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const char* kUsage = R"(usage: pensim [options]
  --device PATH       serve this serial device instead of a new pseudo-terminal
  --code SYM:TEXT     a stored code; SYM is a letter (A) or a number (65); repeatable
  --code-hex SYM:HEX  a stored code given by its bytes, e.g. A:410042 for A, NUL, B
  --generate N        N more stored codes of 13 digits
  --uploads N         upload counter (rises with each upload)
  --device-id TEXT    eight characters          --firmware TEXT  eight characters
  --proto N           protocol version (49)     --status N       pen status (0)
  --user-data HEX     eight bytes               --param N=HEX    value bytes of parameter N
  --wake-after N      answer the wake-up only from the Nth frame on (1)
  --pace real|full    2400 baud, 11 bits a byte (real), or as fast as possible
  --fault KIND[@CMD]  misbehave on every reply to CMD (wake, codes, params, delete,
                      sleep; default codes). KIND: nak, badcheck, silence, garbage,
                      split, overlength, truncate, vanish, many (250 stored codes),
                      babble (instead of the reply, noise that never stops),
                      pullout (the pen taken out halfway through the reply)
  --pause MS          pause inside a split reply (600)
  --state FILE        written after every command and at exit: codes_left, uploads,
                      deletes, wakeups, sleeps, reads (counted as the reply
                      begins), docked, empty_wakes (wake-up frames heard while
                      the pen was out), faulted (replies a fault changed)
  --deleted FILE      appended at every delete, confirmed or not: one line per code
                      it removed, "DELETE;SYM;CODE" (the delete's number, the
                      symbology in decimal, the code with bytes below 0x20, ";"
                      and "\" as \xHH)
  --control FIFO      a named pipe (made if missing) that takes one line at a time:
                      "out" takes the pen out of the station (nothing answers; at
                      real pace a reply being sent breaks off), "in" puts it
                      back, "codes SYM:TEXT ..." and "generate N" replace its
                      stored codes, "fault KIND[@CMD]" and "fault none" set or
                      end the misbehaviour as --fault does
  --out               start with the pen out of the station
)";

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}

struct Code {
    std::uint8_t symbology;
    std::string text;
};

struct Options {
    std::string device;
    std::vector<Code> codes;
    unsigned uploads = 0;
    std::string deviceId = "PEN00042";
    std::string firmware = "FW 2.10 ";
    std::uint8_t proto = 0x31;
    std::uint8_t status = 0;
    Bytes userData{0x55, 0x53, 0x45, 0x52, 0x00, 0x00, 0x00, 0x01};
    std::map<int, Bytes> params;
    int wakeAfter = 1;
    bool realPace = true;
    std::string fault;
    std::string faultCommand = "codes";
    int pauseMs = 600;
    std::string stateFile;
    std::string control;
    std::string deletedLog;
    bool docked = true;
};

struct Counters {
    unsigned wakeFrames = 0, wakeups = 0, deletes = 0, sleeps = 0, reads = 0, emptyWakes = 0,
             faulted = 0;
};

[[noreturn]] void Die(const std::string& what) {
    std::cerr << "pensim: " << what << std::endl;
    std::exit(2);
}

// Keeps only the hex digits, so "41 00 42" and "41:00:42" both give the three bytes 41 00 42; an
// odd count of digits ends the run.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    if (digits.size() % 2) Die("odd number of hex digits: " + text);
    for (std::size_t i = 0; i < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Pads with spaces or cuts to exactly eight characters: "PEN1" becomes "PEN1    ", and
// "ABCDEFGHIJ" becomes "ABCDEFGH".
std::string Fixed8(std::string s) {
    s.resize(8, ' ');
    return s;
}

// XOR of the first count bytes; a count past the end stops at the last byte.
std::uint8_t Xor(const Bytes& b, std::size_t count) {
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < count && i < b.size(); ++i) x ^= b[i];
    return x;
}

// A reply: body (ending in the byte that the check does not cover) and the
// XOR of all of the body but that byte.
Bytes Framed(Bytes body) {
    // For body 06 00 05 00 the check is 06^00^05 = 03, the last 00 being left out, so the reply is
    // 06 00 05 00 03.
    body.push_back(Xor(body, body.size() - 1));
    return body;
}

void Append(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
}

void DefaultParams(Options& o) {
    // Every parameter from 1 to 255 gets a value, one zero byte by default, so ParamsReply's at()
    // finds any nonzero number a request names; the lines after it and --param replace single
    // entries.
    for (int n = 1; n <= 255; ++n) o.params.emplace(n, Bytes{0x00});
    o.params[1] = {0x01, 0x02, 0x03, 0x04};
    o.params[2] = {0x05};
    o.params[3] = {'S', 'T', 'Y', 'L', 'O', 'R', 'I', 'X'};
    o.params[6] = {0xA0, 0x0B};
    o.params[23] = {'P', 'E', 'N', '-', 'D', 'E', 'M', 'O'};
}

std::string Generated(std::size_t i) {
    char buf[32];
    // Thirteen digits from a running index: i=0 gives 4006000381333, and i=1 gives 381333+7919 =
    // 389252, so 4006000389252.
    std::snprintf(buf, sizeof buf, "4006%09zu", 381333 + i * 7919);
    return buf;
}

// "SYM:VALUE" of --code and --code-hex: the symbology, a letter or a number,
// and what follows the colon.
std::pair<std::uint8_t, std::string> SymbolAndValue(const std::string& v, const char* shape) {
    // Only the first colon splits, so the value may itself hold colons or be empty; a missing
    // colon or an empty symbology ends the run.
    auto colon = v.find(':');
    if (colon == std::string::npos || colon == 0) Die(shape);
    std::string sym = v.substr(0, colon);
    // A leading digit reads the whole symbology as a number ("65" gives 65); otherwise only its
    // first character's byte counts, so "Abc" gives the same as "A".
    std::uint8_t s = std::isdigit(static_cast<unsigned char>(sym[0]))
                         ? static_cast<std::uint8_t>(std::stoi(sym))
                         : static_cast<std::uint8_t>(sym[0]);
    return {s, v.substr(colon + 1)};
}

// "KIND[@CMD]" of --fault and the control pipe's "fault"; "none" ends it.
// False for a kind or command the station does not know.
bool SetFault(Options& o, const std::string& v) {
    // Clearing the fault also puts the command back to codes, so a later "fault KIND" without @
    // aims at codes again.
    if (v == "none") {
        o.fault.clear();
        o.faultCommand = "codes";
        return true;
    }
    const auto at = v.find('@');
    const std::string kind = v.substr(0, at);
    const std::string command = at == std::string::npos ? "codes" : v.substr(at + 1);
    static const char* kinds[] = {"nak",   "badcheck",   "silence",  "garbage",
                                  "split", "overlength", "truncate", "vanish",
                                  "many",  "babble",     "pullout"};
    static const char* commands[] = {"wake", "codes", "params", "delete", "sleep"};
    bool knownKind = false, knownCommand = false;
    for (auto k : kinds) knownKind |= kind == k;
    for (auto c : commands) knownCommand |= command == c;
    // An unknown kind or command leaves the current fault as it was.
    if (!knownKind || !knownCommand) return false;
    o.fault = kind;
    o.faultCommand = command;
    // Pads the stored codes to 250 with generated ones; they stay after "fault none" until a
    // delete or a "codes" or "generate" control replaces them.
    if (o.fault == "many")
        while (o.codes.size() < 250) o.codes.push_back({'A', Generated(o.codes.size())});
    return true;
}

Options Parse(int argc, char** argv) {
    Options o;
    DefaultParams(o);
    // Steps i past the value it returns, so the loop's own ++i moves on to the next option.
    auto need = [&](int& i) -> std::string {
        if (i + 1 >= argc) Die(std::string("missing value after ") + argv[i]);
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--device") {
            o.device = need(i);
        } else if (a == "--code") {
            auto [sym, text] = SymbolAndValue(need(i), "--code wants SYM:TEXT");
            o.codes.push_back({sym, text});
        } else if (a == "--code-hex") {
            // Bytes a shell argument cannot carry, such as NUL.
            auto [sym, hex] = SymbolAndValue(need(i), "--code-hex wants SYM:HEX");
            const Bytes bytes = Hex(hex);
            o.codes.push_back({sym, std::string(bytes.begin(), bytes.end())});
        } else if (a == "--generate") {
            int n = std::stoi(need(i));
            // Numbered from the current count, so after two --code entries the first generated
            // code is Generated(2).
            for (int k = 0; k < n; ++k) o.codes.push_back({'A', Generated(o.codes.size())});
        } else if (a == "--uploads") {
            o.uploads = static_cast<unsigned>(std::stoul(need(i)));
        } else if (a == "--device-id") {
            o.deviceId = Fixed8(need(i));
        } else if (a == "--firmware") {
            o.firmware = Fixed8(need(i));
        } else if (a == "--proto") {
            // Base 0 takes decimal, 0x-prefixed hex or a leading-zero octal value, so "49" and
            // "0x31" give the same byte.
            o.proto = static_cast<std::uint8_t>(std::stoi(need(i), nullptr, 0));
        } else if (a == "--status") {
            o.status = static_cast<std::uint8_t>(std::stoi(need(i), nullptr, 0));
        } else if (a == "--user-data") {
            o.userData = Hex(need(i));
            // A shorter value is filled with zero bytes and a longer one is cut, so the wake-up
            // reply always carries eight.
            o.userData.resize(8);
        } else if (a == "--param") {
            std::string v = need(i);
            auto eq = v.find('=');
            if (eq == std::string::npos) Die("--param wants N=HEX");
            int n = std::stoi(v.substr(0, eq));
            // Kept within 1 to 255, the numbers DefaultParams fills and that fit a request's
            // one-byte parameter numbers.
            if (n < 1 || n > 255) Die("parameter numbers run from 1 to 255");
            o.params[n] = Hex(v.substr(eq + 1));
        } else if (a == "--wake-after") {
            o.wakeAfter = std::stoi(need(i));
        } else if (a == "--pace") {
            std::string v = need(i);
            if (v != "real" && v != "full") Die("--pace is real or full");
            o.realPace = v == "real";
        } else if (a == "--fault") {
            const std::string v = need(i);
            if (!SetFault(o, v)) Die("unknown fault " + v);
        } else if (a == "--pause") {
            o.pauseMs = std::stoi(need(i));
        } else if (a == "--state") {
            o.stateFile = need(i);
        } else if (a == "--control") {
            o.control = need(i);
        } else if (a == "--deleted") {
            o.deletedLog = need(i);
        } else if (a == "--out") {
            o.docked = false;
        } else if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            std::exit(0);
        } else {
            Die("unknown option " + a + "\n" + kUsage);
        }
    }
    return o;
}

class Station {
  public:
    explicit Station(Options o) : o_(std::move(o)) {}

    void Open() {
        if (!o_.device.empty()) {
            // A real line is set to 2400 baud, odd parity and raw mode, matching the pace that
            // Write imitates.
            fd_ = open(o_.device.c_str(), O_RDWR | O_NOCTTY);
            if (fd_ < 0) Die("cannot open " + o_.device + ": " + std::strerror(errno));
            Raw(fd_, true);
            path_ = o_.device;
            return;
        }
        // Without --device a new pseudo-terminal is made; its path, printed by main, is what a
        // client opens.
        fd_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (fd_ < 0 || grantpt(fd_) != 0 || unlockpt(fd_) != 0) Die("no pseudo-terminal");
        path_ = ptsname(fd_);
        // Holding the other end open keeps the terminal alive between clients
        // and keeps it raw (no echo) until a client sets it up.
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        if (slave_ < 0) Die("cannot open " + path_);
        // The pseudo-terminal gets raw mode only; speed and parity do not apply there.
        Raw(slave_, false);
    }

    const std::string& Path() const { return path_; }

    void Serve() {
        // The state file is written once before the first request, so a watcher sees the starting
        // counts at once.
        OpenControl();
        WriteState();
        Bytes in;
        while (!g_stop) {
            // Once babbling_ is set it stays set for the rest of the run; taking the pen out
            // pauses the noise, and putting it back starts it again.
            if (babbling_ && o_.docked) {
                // Noise while the pen is in; requests are no longer heard.
                Write(Bytes(o_.realPace ? 22 : 256, 0xFF));
                Drain();
                continue;
            }
            pollfd p[2] = {{fd_, POLLIN, 0}, {control_, POLLIN, 0}};
            // The 100 ms timeout lets the loop see g_stop and the babble state even when nothing
            // arrives.
            int r = poll(p, control_ >= 0 ? 2 : 1, 100);
            if (r < 0 && errno != EINTR) Die(std::string("poll: ") + std::strerror(errno));
            if (r <= 0) continue;
            // The control pipe is read first, so an "out" that arrives together with a request
            // takes effect before that request is answered.
            if (control_ >= 0 && (p[1].revents & POLLIN)) TakeControl();
            // POLLHUP and POLLERR also lead to a read, so a pseudo-terminal without a client
            // reaches the EIO branch below instead of being skipped.
            if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::uint8_t buf[512];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                // No client on a pty (EIO): wait for the next one.
                usleep(20000);
                continue;
            }
            // Bytes are kept across reads, because a frame can arrive in pieces; each pass answers
            // every complete frame and leaves a partial one in place.
            in.insert(in.end(), buf, buf + n);
            while (TakeFrame(in)) {
            }
        }
        WriteState();
    }

  private:
    // The control pipe: opened for reading and writing, so that it never
    // reads as ended when a writer closes it.
    void OpenControl() {
        if (o_.control.empty()) return;
        if (mkfifo(o_.control.c_str(), 0600) != 0 && errno != EEXIST)
            Die("cannot make " + o_.control + ": " + std::strerror(errno));
        // Non-blocking, so TakeControl's read returns at once when the pipe is empty.
        control_ = open(o_.control.c_str(), O_RDWR | O_NONBLOCK);
        if (control_ < 0) Die("cannot open " + o_.control + ": " + std::strerror(errno));
    }

    bool ControlWaiting() const {
        if (control_ < 0) return false;
        pollfd p{control_, POLLIN, 0};
        // Zero-timeout check, used between bytes of a paced reply.
        return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
    }

    void TakeControl() {
        char buf[4096];
        const ssize_t n = read(control_, buf, sizeof buf);
        if (n <= 0) return;
        // Partial lines wait in controlLine_ until their newline arrives; every complete line is
        // handled in order.
        controlLine_.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = controlLine_.find('\n')) != std::string::npos;) {
            Command(controlLine_.substr(0, end));
            controlLine_.erase(0, end + 1);
        }
    }

    void Command(const std::string& line) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        if (verb == "out" || verb == "in") {
            // Only the first word counts, so "in" and "out" take no arguments.
            o_.docked = verb == "in";
        } else if (verb == "codes") {
            // The old codes go first, so "codes" with nothing after it empties the pen.
            o_.codes.clear();
            for (std::string code; words >> code;) {
                auto [sym, text] = SymbolAndValue(code, "codes wants SYM:TEXT ...");
                o_.codes.push_back({sym, text});
            }
        } else if (verb == "generate") {
            std::size_t n = 0;
            words >> n;
            // Replaces rather than adds: "generate 3" leaves exactly Generated(0) to Generated(2),
            // and a missing or unreadable count leaves no codes.
            o_.codes.clear();
            while (o_.codes.size() < n) o_.codes.push_back({'A', Generated(o_.codes.size())});
        } else if (verb == "fault") {
            std::string v;
            words >> v;
            if (!SetFault(o_, v)) {
                std::cerr << "pensim: unknown fault " << v << std::endl;
                return;
            }
        } else if (!verb.empty()) {
            std::cerr << "pensim: unknown control " << line << std::endl;
            return;
        }
        WriteState();
    }

    void Drain() {
        std::uint8_t buf[512];
        pollfd p{fd_, POLLIN, 0};
        // Reads until nothing is waiting, without blocking.
        while (poll(&p, 1, 0) > 0 && read(fd_, buf, sizeof buf) > 0) {
        }
    }

    static void Raw(int fd, bool line) {
        termios t{};
        if (tcgetattr(fd, &t) != 0) return;
        cfmakeraw(&t);
        if (line) {
            cfsetispeed(&t, B2400);
            cfsetospeed(&t, B2400);
            // 8 data bits, odd parity and one stop bit (CSTOPB cleared): with the start bit, the
            // 11 bits per byte that Write counts.
            t.c_cflag |= PARENB | PARODD | CS8 | CLOCAL | CREAD;
            t.c_cflag &= ~CSTOPB;
        }
        tcsetattr(fd, TCSANOW, &t);
    }

    // Cuts one request frame off the front of in and answers it. False when
    // in holds no complete frame yet.
    bool TakeFrame(Bytes& in) {
        // Resynchronises by dropping leading bytes until the first is a known command and the
        // second is 0x02, or only one byte is left to judge.
        auto known = [](std::uint8_t c) { return c == 1 || c == 2 || c == 5 || c == 7 || c == 8; };
        while (!in.empty() && (!known(in[0]) || (in.size() >= 2 && in[1] != 0x02)))
            in.erase(in.begin());
        if (in.size() < 4) return false;
        // A parameter request carries its count in the third byte: with 3 numbers it is 3 + 5 = 8
        // bytes, namely command, 0x02, count, three numbers and two more bytes; every other
        // request is 4 bytes.
        std::size_t length = in[0] == 8 ? std::size_t{in[2]} + 5 : 4;
        if (in.size() < length) return false;
        Bytes frame(in.begin(), in.begin() + static_cast<long>(length));
        in.erase(in.begin(), in.begin() + static_cast<long>(length));
        // Without a pen the station hears nothing; a wake-up then tells that
        // a look found it empty.
        if (!o_.docked) {
            // Frames other than a wake-up are consumed without a trace, and even a wake-up is not
            // checked or counted as wakeFrames.
            if (frame[0] == 1) {
                ++c_.emptyWakes;
                WriteState();
            }
            return true;
        }
        if (Xor(frame, length - 1) != frame[length - 1]) {
            // The empty command name keeps any set fault from touching this reply.
            Send({0x15, 0x00, 0x15}, "");
            return true;
        }
        Answer(frame);
        // Written after the reply has gone, which at real pace may be seconds later.
        WriteState();
        return true;
    }

    void Answer(const Bytes& frame) {
        switch (frame[0]) {
            case 1:
                // wakeFrames counts every wake-up heard with the pen in; with wakeAfter 3 the
                // first two go unanswered and the third and all later ones are answered.
                if (++c_.wakeFrames < static_cast<unsigned>(o_.wakeAfter)) return;
                ++c_.wakeups;
                Send(WakeUpReply(), "wake");
                return;
            case 7: {
                // Built before uploads rises, so the reply carries the count from before this
                // upload: with uploads 5 it sends 00 05, and the state then shows 6.
                Bytes reply = CodesReply();
                ++o_.uploads;
                ++c_.reads;
                // Told before the reply, which may take seconds on the line.
                WriteState();
                Send(reply, "codes");
                return;
            }
            case 8: {
                Bytes numbers;
                // Numbers run from the fourth byte up to, but not including, the last two bytes of
                // the frame.
                if (frame[2] > 0) numbers.assign(frame.begin() + 3, frame.end() - 2);
                Send(ParamsReply(numbers), "params");
                return;
            }
            case 2:
                ++c_.deletes;
                // Logged before the codes are cleared and before the reply is sent, so the log
                // holds them even if a fault drops or breaks the reply.
                LogDeleted();
                o_.codes.clear();
                Send({0x06, 0x00, 0x06}, "delete");
                return;
            case 5:
                ++c_.sleeps;
                Send({0x06, 0x00, 0x06}, "sleep");
                return;
        }
    }

    Bytes WakeUpReply() const {
        // Fixed layout: two leading bytes, the protocol and status bytes, eight user-data bytes,
        // eight firmware characters, then 0x00, which Framed leaves outside the check.
        Bytes b{0x06, 0x00, o_.proto, o_.status};
        b.insert(b.end(), o_.userData.begin(), o_.userData.end());
        Append(b, o_.firmware);
        b.push_back(0x00);
        return Framed(b);
    }

    Bytes CodesReply() const {
        Bytes b{0x06, 0x00};
        Append(b, o_.deviceId);
        // Only the low 16 bits of the upload counter go out, high byte first.
        b.push_back(static_cast<std::uint8_t>((o_.uploads >> 8) & 0xFF));
        b.push_back(static_cast<std::uint8_t>(o_.uploads & 0xFF));
        b.push_back(0x00);
        b.push_back(0x00);
        std::size_t lastBlock = 0;
        for (const auto& c : o_.codes) {
            lastBlock = b.size();
            // Each block is a length covering symbology and text, then the symbology, then the
            // text: code A:"123" gives 04 41 31 32 33.
            b.push_back(static_cast<std::uint8_t>(c.text.size() + 1));
            b.push_back(c.symbology);
            Append(b, c.text);
        }
        // Overlength adds 40 to the last block's length byte, so it claims bytes past the end of
        // the reply; with no codes there is no block to change.
        if (Faulty("codes", "overlength") && lastBlock) b[lastBlock] += 40;
        b.push_back(0x00);
        return Framed(b);
    }

    Bytes ParamsReply(const Bytes& numbers) const {
        Bytes b{0x06, 0x00};
        std::size_t lastBlock = 0;
        for (auto n : numbers) {
            // Number 0 is skipped, so a 0 in the request asks for nothing.
            if (n == 0) continue;
            const Bytes& v = o_.params.at(n);
            lastBlock = b.size();
            // Same block shape as the codes reply: length of number plus value, the number, the
            // value.
            b.push_back(static_cast<std::uint8_t>(v.size() + 1));
            b.push_back(n);
            b.insert(b.end(), v.begin(), v.end());
        }
        if (Faulty("params", "overlength") && lastBlock) b[lastBlock] += 40;
        b.push_back(0x00);
        return Framed(b);
    }

    bool Faulty(const std::string& command, const std::string& kind) const {
        return o_.fault == kind && o_.faultCommand == command;
    }

    void Send(Bytes reply, const std::string& command) {
        // faulted counts every reply to the chosen command while a fault is set, including kinds
        // that Send passes unchanged here because they already shaped the reply (overlength,
        // many).
        const bool faulty = !command.empty() && o_.faultCommand == command;
        const std::string kind = faulty ? o_.fault : "";
        if (!kind.empty()) ++c_.faulted;
        if (kind == "silence") return;
        if (kind == "babble") {
            babbling_ = true;
            return;
        }
        // The nak reply replaces the whole reply, so any other shaping done to it is lost.
        if (kind == "nak") reply = {0x15, 0x00, 0x15};
        // A different wrong check byte each time, so that two bad replies in a
        // row do not cancel out.
        if (kind == "badcheck") reply.back() ^= static_cast<std::uint8_t>(0x5A + ++badChecks_);
        // Three bytes before the real reply.
        if (kind == "garbage") reply.insert(reply.begin(), {0xFF, 0x13, 0x37});
        // Halves the reply: a 3-byte reply keeps 1 byte, and a 20-byte one keeps 10.
        if (kind == "truncate") reply.resize(reply.size() / 2);
        if (kind == "split") {
            // The first part, 06 00, passes the check-byte rule on its own.
            Bytes head(reply.begin(), reply.begin() + 2);
            Write(head);
            // The pause lies between the two writes, so a client sees the first two bytes alone
            // for pauseMs milliseconds.
            usleep(static_cast<useconds_t>(o_.pauseMs) * 1000);
            reply.erase(reply.begin(), reply.begin() + 2);
        }
        if (kind == "pullout") {
            // Taken out halfway: at real pace the first half crosses the line.
            reply.resize(reply.size() / 2);
            Write(reply);
            // After this every request is ignored, and every wake-up counts as an empty wake,
            // until "in" arrives on the control pipe.
            o_.docked = false;
            return;
        }
        if (kind == "vanish") {
            reply.resize(reply.size() / 2);
            Write(reply);
            // The process exits here and never reaches Serve's final WriteState, so the state is
            // written first.
            WriteState();
            if (slave_ >= 0) close(slave_);
            close(fd_);
            // Exit 0 with both ends closed, so the client sees the line disappear.
            std::exit(0);
        }
        Write(reply);
    }

    // Each byte leaves when it would have crossed a 2400-baud line (start, 8
    // data, parity, stop: 11 bits), or all at once at full pace.
    void Write(const Bytes& bytes) {
        if (!o_.realPace) {
            // At full pace the whole reply goes out at once, and the control pipe is not looked at
            // mid-reply.
            WriteAll(bytes.data(), bytes.size());
            return;
        }
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        // 11 bits at 2400 baud: 11e9 / 2400 = 4,583,333 ns, about 4.58 ms a byte.
        const long byteNs = 11L * 1000000000L / 2400;
        for (std::uint8_t b : bytes) {
            // A pen taken out in the middle of a long reply: the rest is lost.
            if (ControlWaiting()) TakeControl();
            if (!o_.docked) return;
            // Deadlines advance from the first clock reading, so sleep overshoot does not add up
            // over a long reply.
            next.tv_nsec += byteNs;
            while (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            // clock_nanosleep returns its error rather than setting errno; a signal restarts the
            // wait unless it asked to stop.
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR &&
                   !g_stop) {
            }
            if (g_stop) return;
            WriteAll(&b, 1);
        }
    }

    void WriteAll(const std::uint8_t* p, std::size_t n) {
        // Partial writes are resumed from where they stopped.
        while (n > 0 && !g_stop) {
            ssize_t w = write(fd_, p, n);
            if (w < 0) {
                if (errno == EINTR || errno == EAGAIN) {
                    // A full pseudo-terminal buffer or a signal retries after 1 ms; SIGPIPE is
                    // ignored in main, so a closed client shows up here as an error and ends the
                    // write.
                    usleep(1000);
                    continue;
                }
                return;  // the client is gone; the reply is lost, as on a real line
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    void WriteState() const {
        if (o_.stateFile.empty()) return;
        const std::string temp = o_.stateFile + ".tmp";
        {
            // The temporary file is written in full and closed by the end of this block, before
            // the rename.
            std::ofstream out(temp, std::ios::trunc);
            out << "codes_left=" << o_.codes.size() << "\nuploads=" << o_.uploads
                << "\ndeletes=" << c_.deletes << "\nwakeups=" << c_.wakeups
                << "\nsleeps=" << c_.sleeps << "\nreads=" << c_.reads
                << "\ndocked=" << (o_.docked ? 1 : 0) << "\nempty_wakes=" << c_.emptyWakes
                << "\nfaulted=" << c_.faulted << "\n";
        }
        // The rename puts the whole new file in place in one step, so a reader never sees it half
        // written.
        std::rename(temp.c_str(), o_.stateFile.c_str());
    }

    // What a delete took out of the pen, whether its reply arrives or not:
    // the truth that a soak holds the archive against. One line a code,
    // appended and flushed before the reply leaves.
    void LogDeleted() const {
        if (o_.deletedLog.empty()) return;
        // Opened in append mode, so lines from every delete in a run pile up in one file.
        std::ofstream out(o_.deletedLog, std::ios::app | std::ios::binary);
        for (const auto& c : o_.codes) {
            // The first field is the number of this delete, since deletes was raised before the
            // call.
            out << c_.deletes << ';' << unsigned{c.symbology} << ';';
            for (unsigned char ch : c.text) {
                // Escaped as \xHH, so the text can never break the line or the fields: NUL becomes
                // \x00 and ";" becomes \x3B.
                if (ch < 0x20 || ch == ';' || ch == '\\') {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", ch);
                    out << hex;
                } else {
                    out << static_cast<char>(ch);
                }
            }
            out << '\n';
        }
        out.flush();
        // A failed write ends the run with exit 2, so no delete is answered without its log line.
        if (!out) Die("cannot write " + o_.deletedLog);
    }

    Options o_;
    Counters c_;
    // Raised by each badcheck reply to vary its mask.
    unsigned badChecks_ = 0;
    // Set by the babble fault; from then on Serve sends noise whenever the pen is in.
    bool babbling_ = false;
    // The line being served: the given device or the pseudo-terminal's master end.
    int fd_ = -1;
    // The control pipe, or -1 without --control, in which case Serve polls only the line.
    int control_ = -1;
    std::string controlLine_;
    // The pseudo-terminal's other end, held open by Open; -1 with --device.
    int slave_ = -1;
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    // Options are read before any handler is set, so a bad option ends the run with exit 2 and
    // nothing opened.
    Station station(Parse(argc, argv));
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Ignored so that writing to a line whose client has left returns an error to WriteAll instead
    // of killing the process.
    signal(SIGPIPE, SIG_IGN);
    station.Open();
    // endl flushes, so a process reading standard output gets the path at once, as the first line.
    std::cout << station.Path() << std::endl;
    station.Serve();
    return 0;
}
