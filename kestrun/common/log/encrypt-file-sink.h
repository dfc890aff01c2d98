/*
 * Gives spdlog a file sink that formats a record, cuts its line end, passes the text and the
 * sink's key to wirelane and appends the result as a line. The base sink calls sink_it_ and flush_
 * with its mutex held, so the file helper and the scratch buffers need no lock here.
 */
#pragma once

#include <wirelane.h>

#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <QString>

#include <mutex>
#include <string>

namespace spdlog {
namespace sinks {

// Writes every record as one enciphered line followed by CR LF.
template<typename Mutex>
class basic_encrypt_file_sink final : public base_sink<Mutex>
{
public:
    basic_encrypt_file_sink(const QString &key, const filename_t &filename, bool truncate,
                            const file_event_handlers &handlers = {})
        : file_helper_(handlers)
        , key_(key)
    {
        file_helper_.open(filename, truncate);
    }

    const filename_t &filename() const { return file_helper_.filename(); }

protected:
    void sink_it_(const details::log_msg &msg) override
    {
        memory_buf_t formatted;
        base_sink<Mutex>::formatter_->format(msg, formatted);
        std::size_t size = formatted.size();
        // Cut so that only the text is enciphered and the line end below stays readable: "abc"
        // with CR LF has size 5, and 3 bytes go on. A lone LF is not cut.
        if (size >= 2 && formatted[size - 2] == '\r' && formatted[size - 1] == '\n')
            size -= 2;
        const QString plain = QString::fromUtf8(formatted.data(), static_cast<int>(size));
        const QByteArray cipher = wirelane::inputDataOptimization(key_, plain, 3).toUtf8();
        memory_buf_t line;
        fmt::format_to(std::back_inserter(line), "{}\r\n", std::string_view(cipher.constData(), cipher.size()));
        file_helper_.write(line);
    }

    void flush_() override { file_helper_.flush(); }

private:
    details::file_helper file_helper_;
    QString key_;
};

using encrypt_file_sink_mt = basic_encrypt_file_sink<std::mutex>;

} // namespace sinks
} // namespace spdlog
