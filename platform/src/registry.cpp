#include "platform/registry.h"

#include "platform/state-root.h"
#include "store-file.h"

#include <cstdio>
#include <limits>
#include <map>
#include <memory>

// Layout below "<state root>/registry":
//   HKLM.reg, HKCU.reg   one text file per hive, replaced atomically on every change
//   .lock                flock'ed by every operation (shared to read, exclusive to write)
//
// A hive file is a header line followed by one line per key ("K" and the key's path, one
// tab-separated field per name) and, after each key, one line per value ("V", name, type
// and data fields). Every field is escaped (see escapeField), so any text survives.
//
// A damaged hive file (cut short by a crash or a full disk, or overwritten in part) is
// salvaged: the keys and values of the whole lines before the damage stay readable, and
// the next write keeps the damaged file as "<hive>.damaged" before it replaces it.
//
// Views: as on 64-bit Windows, the 32-bit view of HKLM\Software\X is the key
// HKLM\Software\WOW6432Node\X, except Software\Classes, which both views share. HKCU is
// shared by both views. Default is the 64-bit view.

namespace platform::registry {

using namespace platform::detail;

namespace {

const std::string kHeader = "kestrun-registry 1";

// Windows' own limits: a key is at most 512 levels below its hive, a key name at most 255
// characters. A key line beyond them is damage (every key's full path is written on its
// own line, so one deep line would be rewritten as a file of its depth squared); a key
// path beyond them is refused.
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxKeyNameLength = 255;

bool fitsLimits(const std::vector<std::string> &names)
{
    if (names.size() > kMaxKeyDepth)
        return false;
    for (const std::string &name : names) {
        if (name.size() > kMaxKeyNameLength)
            return false;
    }
    return true;
}

struct Key
{
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    // Takes the tree apart level by level: however deep it is, no recursion.
    ~Key()
    {
        std::vector<std::unique_ptr<Key>> pending;
        const auto release = [&pending](Key &key) {
            for (auto &entry : key.subKeys)
                pending.push_back(std::move(entry.second));
            key.subKeys.clear();
        };
        release(*this);
        while (!pending.empty()) {
            std::unique_ptr<Key> key = std::move(pending.back());
            pending.pop_back();
            release(*key);
        }
    }

    std::string name;  // as first written
    std::map<std::string, std::pair<std::string, Value>> values;  // folded name -> (name, value)
    std::map<std::string, std::unique_ptr<Key>> subKeys;          // folded name -> key

    Key *child(const std::string &childName, bool create)
    {
        const std::string folded = foldCase(childName);
        const auto it = subKeys.find(folded);
        if (it != subKeys.end())
            return it->second.get();
        if (!create)
            return nullptr;
        auto key = std::make_unique<Key>();
        key->name = childName;
        return subKeys.emplace(folded, std::move(key)).first->second.get();
    }
};

enum HiveId { Machine = 0, User = 1 };
const char *const kHiveFiles[] = {"HKLM.reg", "HKCU.reg"};

struct Location
{
    HiveId hive;
    std::vector<std::string> path;
    std::size_t fixed = 0;  // leading names that belong to the root itself (HKCR: Software\Classes)
};

// The places a key path names, in read preference order: one, or two for HKCR.
bool resolve(const std::string &keyPath, View view, std::vector<Location> *out)
{
    std::vector<std::string> names;
    for (std::string &name : split(keyPath, '\\')) {
        if (!name.empty())
            names.push_back(std::move(name));
    }
    if (names.empty())
        return false;
    const std::string root = foldCase(names.front());
    names.erase(names.begin());
    if (root == "hkey_local_machine" || root == "hklm") {
        if (view == View::Bits32 && names.size() >= 2 && equalsFolded(names[0], "Software")
            && !equalsFolded(names[1], "Classes") && !equalsFolded(names[1], "WOW6432Node"))
            names.insert(names.begin() + 1, "WOW6432Node");
        out->push_back({Machine, names});
    } else if (root == "hkey_current_user" || root == "hkcu") {
        out->push_back({User, names});
    } else if (root == "hkey_classes_root" || root == "hkcr") {
        std::vector<std::string> classes{"Software", "Classes"};
        classes.insert(classes.end(), names.begin(), names.end());
        out->push_back({User, classes, 2});
        out->push_back({Machine, classes, 2});
    } else {
        logError("unknown registry root in \"" + keyPath + "\"");
        return false;
    }
    if (!fitsLimits(out->back().path)) {
        logError("registry key path too deep or with too long a name: " + keyPath.substr(0, 200));
        out->clear();
        return false;
    }
    return true;
}

const char *typeToken(Type type)
{
    switch (type) {
    case Type::String: return "sz";
    case Type::ExpandString: return "expand_sz";
    case Type::MultiString: return "multi_sz";
    case Type::DWord: return "dword";
    case Type::QWord: return "qword";
    case Type::Binary: return "binary";
    }
    return "sz";
}

bool parseNumber(const std::string &text, std::uint64_t max, std::uint64_t *out)
{
    if (text.empty() || text.size() > 20)
        return false;
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (number > (max - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    *out = number;
    return true;
}

void appendValue(const std::string &name, const Value &value, std::string *out)
{
    *out += "V\t" + escapeField(name) + '\t' + typeToken(value.type);
    switch (value.type) {
    case Type::String:
    case Type::ExpandString:
        *out += '\t' + escapeField(value.text);
        break;
    case Type::MultiString:
        for (const std::string &item : value.list)
            *out += '\t' + escapeField(item);
        break;
    case Type::DWord:
    case Type::QWord:
        *out += '\t' + std::to_string(value.number);
        break;
    case Type::Binary: {
        static const char hex[] = "0123456789abcdef";
        *out += '\t';
        for (const std::uint8_t byte : value.bytes) {
            *out += hex[byte >> 4];
            *out += hex[byte & 0xf];
        }
        break;
    }
    }
    *out += '\n';
}

// fields: type token followed by the data fields, already unescaped.
bool decodeValue(const std::vector<std::string> &fields, Value *value)
{
    const std::string &type = fields[0];
    const bool single = fields.size() == 2;
    if ((type == "sz" || type == "expand_sz") && single) {
        value->type = type == "sz" ? Type::String : Type::ExpandString;
        value->text = fields[1];
        return true;
    }
    if (type == "multi_sz") {
        value->type = Type::MultiString;
        value->list.assign(fields.begin() + 1, fields.end());
        return true;
    }
    if (type == "dword" && single) {
        value->type = Type::DWord;
        return parseNumber(fields[1], std::numeric_limits<std::uint32_t>::max(), &value->number);
    }
    if (type == "qword" && single) {
        value->type = Type::QWord;
        return parseNumber(fields[1], std::numeric_limits<std::uint64_t>::max(), &value->number);
    }
    if (type == "binary" && single && fields[1].size() % 2 == 0) {
        value->type = Type::Binary;
        static const std::string digits = "0123456789abcdef";
        for (std::size_t i = 0; i < fields[1].size(); i += 2) {
            const std::size_t high = digits.find(fields[1][i]);
            const std::size_t low = digits.find(fields[1][i + 1]);
            if (high == std::string::npos || low == std::string::npos)
                return false;
            value->bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        return true;
    }
    return false;
}

// Writes a key and everything below it, parents before children and siblings in name
// order: an explicit stack, no recursion.
void serialize(const Key &root, std::string *out)
{
    struct Level
    {
        const Key *key;
        std::map<std::string, std::unique_ptr<Key>>::const_iterator next;
    };
    std::vector<Level> stack;
    std::vector<std::string> path;
    const auto enter = [&](const Key &key) {
        *out += 'K';
        for (const std::string &name : path)
            *out += '\t' + escapeField(name);
        *out += '\n';
        for (const auto &entry : key.values)
            appendValue(entry.second.first, entry.second.second, out);
        stack.push_back({&key, key.subKeys.begin()});
    };
    enter(root);
    while (!stack.empty()) {
        Level &level = stack.back();
        if (level.next == level.key->subKeys.end()) {
            stack.pop_back();
            if (!path.empty())
                path.pop_back();
            continue;
        }
        const Key &child = *(level.next++)->second;
        path.push_back(child.name);
        enter(child);  // may move `level`; not used after this
    }
}

// Reads one line's fields into the tree. False when the line is not a well-formed key or
// value line (a value needs a key before it).
bool parseLine(const std::string &line, Key *root, Key **current)
{
    std::vector<std::string> fields = split(line, '\t');
    for (std::string &field : fields) {
        std::string plain;
        if (!unescapeField(field, &plain))
            return false;
        field = std::move(plain);
    }
    if (fields[0] == "K") {
        if (!fitsLimits(std::vector<std::string>(fields.begin() + 1, fields.end())))
            return false;
        Key *key = root;
        for (std::size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].empty())
                return false;
            key = key->child(fields[i], true);
        }
        *current = key;
        return true;
    }
    if (fields[0] == "V" && *current && fields.size() >= 3) {
        Value value;
        if (!decodeValue(std::vector<std::string>(fields.begin() + 2, fields.end()), &value))
            return false;
        (*current)->values[foldCase(fields[1])] = {fields[1], std::move(value)};
        return true;
    }
    return false;
}

// Reads a hive file into root. A damaged file (cut short, or with a line that does not
// parse) still gives every key and value of the whole lines before the damage, so a cut
// or a bad block costs what follows it, not the hive; the answer is then false. Only
// whole lines count: a value line cut short could read as a shorter, wrong value.
bool parse(const std::string &content, Key *root)
{
    if (content.compare(0, kHeader.size() + 1, kHeader + '\n') != 0)
        return false;
    Key *current = nullptr;
    for (std::size_t pos = kHeader.size() + 1; pos < content.size();) {
        const std::size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            return false;  // the last line has no end: the file was cut
        if (!parseLine(content.substr(pos, end - pos), root, &current))
            return false;
        pos = end + 1;
    }
    return true;
}

// One operation on the store: holds the lock, loads the hives it touches and writes back
// those it changed.
class Store
{
public:
    explicit Store(bool write)
    {
        const std::string root = stateRoot();
        m_dir = root + "/registry";
        if (!root.empty() && makePath(m_dir))
            m_lock = std::make_unique<FileLock>(m_dir + "/.lock", write);
    }

    bool ok() const { return m_lock && m_lock->locked(); }

    Key *key(const Location &location, bool create)
    {
        Key *key = &hive(location.hive).root;
        for (std::size_t i = 0; key && i < location.path.size(); ++i)
            key = key->child(location.path[i], create);
        if (create)
            touch(location.hive);
        return key;
    }

    void touch(HiveId id) { m_hives[id].dirty = true; }

    bool commit()
    {
        bool ok = true;
        for (const HiveId id : {Machine, User}) {
            Hive &h = m_hives[id];
            if (!h.dirty)
                continue;
            const std::string path = m_dir + '/' + kHiveFiles[id];
            std::string content = kHeader + '\n';
            serialize(h.root, &content);
            // What is read back is bounded, so nothing larger is written.
            if (content.size() > kMaxRecordFileBytes) {
                logError("registry file " + path + " would hold more than " + std::to_string(kMaxRecordFileBytes)
                         + " bytes; the change is not written");
                ok = false;
                continue;
            }
            if (h.damaged && std::rename(path.c_str(), (path + ".damaged").c_str()) == 0)
                logError("kept the damaged registry file as " + path + ".damaged");
            ok = writeFileAtomically(path, content) && ok;
            h.dirty = h.damaged = false;
        }
        return ok;
    }

private:
    struct Hive
    {
        Key root;
        bool loaded = false;
        bool damaged = false;
        bool dirty = false;
    };

    Hive &hive(HiveId id)
    {
        Hive &h = m_hives[id];
        if (h.loaded)
            return h;
        h.loaded = true;
        const std::string path = m_dir + '/' + kHiveFiles[id];
        std::string content;
        const ReadResult result = readFile(path, &content);
        if (result == ReadResult::Missing)
            return h;
        if (result == ReadResult::Ok && parse(content, &h.root))
            return h;
        if (result == ReadResult::Ok)
            logError("registry file " + path + " is damaged; its hive keeps what reads before the damage");
        else if (result == ReadResult::TooLarge)
            logError("registry file " + path + " is larger than a hive can be; it is damaged and its hive reads as empty");
        else
            logError("registry file " + path + " is unreadable; its hive reads as empty");
        h.damaged = true;
        return h;
    }

    std::string m_dir;
    std::unique_ptr<FileLock> m_lock;
    Hive m_hives[2];
};

// Runs one operation under the store lock on the places a key path names.
template <typename Result, typename Operation>
Result withStore(const std::string &keyPath, View view, bool write, Result failed, Operation operation)
{
    std::vector<Location> locations;
    if (!resolve(keyPath, view, &locations))
        return failed;
    Store store(write);
    if (!store.ok())
        return failed;
    return operation(store, locations);
}

enum class Names { Keys, Values };

std::vector<std::string> listNames(const std::string &keyPath, View view, Names kind)
{
    return withStore(keyPath, view, false, std::vector<std::string>(), [&](Store &store, const auto &locations) {
        std::map<std::string, std::string> merged;  // folded -> name; the preferred copy comes first
        for (const Location &location : locations) {
            const Key *key = store.key(location, false);
            if (key && kind == Names::Keys) {
                for (const auto &entry : key->subKeys)
                    merged.emplace(entry.first, entry.second->name);
            } else if (key) {
                for (const auto &entry : key->values)
                    merged.emplace(entry.first, entry.second.first);
            }
        }
        std::vector<std::string> names;
        for (const auto &entry : merged)
            names.push_back(entry.second);
        return names;
    });
}

} // namespace

bool setValue(const std::string &keyPath, const std::string &name, const Value &value, View view)
{
    if (value.type == Type::DWord && value.number > std::numeric_limits<std::uint32_t>::max())
        return false;
    return withStore(keyPath, view, true, false, [&](Store &store, const auto &locations) {
        auto &entry = store.key(locations.front(), true)->values[foldCase(name)];
        if (entry.first.empty())
            entry.first = name;  // keeps the spelling first written
        entry.second = value;
        return store.commit();
    });
}

std::optional<Value> value(const std::string &keyPath, const std::string &name, View view)
{
    return withStore(keyPath, view, false, std::optional<Value>(), [&](Store &store, const auto &locations) {
        for (const Location &location : locations) {
            if (const Key *key = store.key(location, false)) {
                const auto it = key->values.find(foldCase(name));
                if (it != key->values.end())
                    return std::optional<Value>(it->second.second);
            }
        }
        return std::optional<Value>();
    });
}

bool setString(const std::string &keyPath, const std::string &name, const std::string &text, View view)
{
    Value v;
    v.type = Type::String;
    v.text = text;
    return setValue(keyPath, name, v, view);
}

std::optional<std::string> string(const std::string &keyPath, const std::string &name, View view)
{
    const std::optional<Value> v = value(keyPath, name, view);
    if (v && (v->type == Type::String || v->type == Type::ExpandString))
        return v->text;
    if (v && (v->type == Type::DWord || v->type == Type::QWord))
        return std::to_string(v->number);
    return std::nullopt;  // absent; lists and binary data have no single text
}

bool setDWord(const std::string &keyPath, const std::string &name, std::uint32_t number, View view)
{
    Value v;
    v.type = Type::DWord;
    v.number = number;
    return setValue(keyPath, name, v, view);
}

std::optional<std::uint32_t> dword(const std::string &keyPath, const std::string &name, View view)
{
    const std::optional<Value> v = value(keyPath, name, view);
    if (!v || (v->type != Type::DWord && v->type != Type::QWord) || v->number > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(v->number);
}

bool createKey(const std::string &keyPath, View view)
{
    return withStore(keyPath, view, true, false, [](Store &store, const auto &locations) {
        store.key(locations.front(), true);
        return store.commit();
    });
}

bool keyExists(const std::string &keyPath, View view)
{
    return withStore(keyPath, view, false, false, [](Store &store, const auto &locations) {
        for (const Location &location : locations) {
            if (store.key(location, false))
                return true;
        }
        return false;
    });
}

bool deleteValue(const std::string &keyPath, const std::string &name, View view)
{
    return withStore(keyPath, view, true, false, [&](Store &store, const auto &locations) {
        bool removed = false;
        for (const Location &location : locations) {
            Key *key = store.key(location, false);
            if (key && key->values.erase(foldCase(name))) {
                store.touch(location.hive);
                removed = true;
            }
        }
        return store.commit() && removed;
    });
}

bool deleteTree(const std::string &keyPath, View view)
{
    return withStore(keyPath, view, true, false, [](Store &store, const auto &locations) {
        bool removed = false;
        for (Location location : locations) {
            if (location.path.size() <= location.fixed)
                return false;  // a root itself cannot be removed
            const std::string last = foldCase(location.path.back());
            location.path.pop_back();
            Key *parent = store.key(location, false);
            if (parent && parent->subKeys.erase(last)) {
                store.touch(location.hive);
                removed = true;
            }
        }
        return store.commit() && removed;
    });
}

std::vector<std::string> subKeys(const std::string &keyPath, View view)
{
    return listNames(keyPath, view, Names::Keys);
}

std::vector<std::string> valueNames(const std::string &keyPath, View view)
{
    return listNames(keyPath, view, Names::Values);
}

} // namespace platform::registry
