/*
 * Handles the headless commands' publishing options and reports publishing progress on the error
 * stream. TakePublishArgument is called for each argument during parsing and consumes an option
 * together with its value. CommandPublishSettings then reads the configuration file and lays the
 * --publish URL over it. PublishReporter polls a Publisher's status and prints a line only when
 * the state, error text or drop count changes, then a summary in Final.
 */
#include "publish/CommandPublishing.h"

#include <algorithm>
#include <vector>

namespace publish {

bool TakePublishArgument(const std::vector<std::string>& args, std::size_t& i, PublishArguments& arguments,
                         bool& taken, std::string& error)
{
    const std::string& a = args[i];
    // taken is set before any check, so the caller can tell an unrelated argument (taken false)
    // from a bad publishing option (taken true, error set).
    taken = a == "--publish" || a == "--publish-config";
    if (!taken)
        return false;
    // An empty string after the option counts as missing, and i is left on the option.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + (a == "--publish" ? " needs the broker's URL (mqtt://host:port or mqtts://host:port)"
                                      : " needs a file name");
        return false;
    }
    (a == "--publish" ? arguments.url : arguments.config) = args[++i];
    if (a == "--publish") {
        // The URL is parsed only to check it; the parsed BrokerUrl is discarded and the raw string
        // is kept.
        BrokerUrl url;
        if (!ParseBrokerUrl(arguments.url, url, error)) {
            error = "--publish: " + error;
            return false;
        }
    }
    return true;
}

bool CommandPublishSettings(const PublishArguments& arguments, PublishSettings& settings, std::string& error)
{
    if (!arguments.config.empty() && !ReadPublishConfig(arguments.config, settings, error))
        return false;
    if (!arguments.url.empty())
        settings.url = arguments.url;
    if (settings.url.empty()) {
        error = arguments.config + " names no broker (url = mqtt://host:port), and --publish gives none";
        return false;
    }
    settings.enabled = true;
    return true;
}

std::string PublishUsage()
{
    return "  --publish URL    publish to an MQTT broker (mqtt://host:port, mqtts://host:port)\n"
           "                   with a store-and-forward queue on disk (see the README)\n"
           "  --publish-config FILE  the rest of the publishing settings (client_id,\n"
           "                   topic_prefix, bench, user, password_file, ca_file, queue_dir,\n"
           "                   queue_mb, ...; --publish overrides its url)\n";
}

PublishReporter::PublishReporter(const Publisher& publisher, std::ostream& err, std::string prefix)
    : publisher_(publisher), err_(err), prefix_(std::move(prefix))
{
    // Messages left on disk by an earlier run are reported once here; Poll keeps waiting_ as the
    // largest queue seen until a connect.
    waiting_ = publisher_.Status().queued;
    if (waiting_ > 0)
        err_ << prefix_ << "publishing: " << waiting_ << " message(s) queued by an earlier run in "
             << publisher_.settings().queueDir << " go first\n"
             << std::flush;
}

void PublishReporter::Poll()
{
    const PublisherStatus s = publisher_.Status();
    if (s.state != PublisherStatus::State::Connected)
        waiting_ = std::max(waiting_, s.queued);
    // Reported only on the change into Connected, with the larger of waiting_ and the current
    // queue as the backlog.
    if (s.state == PublisherStatus::State::Connected && shown_ != s.state) {
        const std::uint64_t backlog = std::max(waiting_, s.queued);
        err_ << prefix_ << "publishing: connected to " << s.broker
             << (backlog > 0 ? ", sending the " + std::to_string(backlog) + " queued message(s)" : "") << "\n"
             << std::flush;
        waiting_ = 0;
    }
    if (s.state == PublisherStatus::State::Error && (shown_ != s.state || s.error != shownError_))
        err_ << prefix_ << "publishing: " << s.error << "; messages are kept on disk (" << s.queued
             << " queued) and sent once the broker is reachable; measuring goes on\n"
             << std::flush;
    if (s.dropped > shownDropped_) {
        // Said once, then again only each time the count doubles.
        if (shownDropped_ == 0 || s.dropped >= 2 * shownDropped_) {
            const std::uint64_t bound = publisher_.settings().queueBytes;
            // The bound is shown in whole MB from 1 MiB up, otherwise in KB, rounded down.
            err_ << prefix_ << "publishing: the queue is full ("
                 << (bound >= 1024 * 1024 ? std::to_string(bound / (1024 * 1024)) + " MB"
                                          : std::to_string(bound / 1024) + " KB")
                 << "): " << s.dropped << " oldest message(s) dropped so far\n"
                 << std::flush;
            shownDropped_ = s.dropped;
        }
    }
    // Connecting never becomes shown_, so Connected, Connecting, Connected prints no second
    // connect, and Error, Connecting, Error with the same text prints no second error.
    if (s.state != PublisherStatus::State::Connecting)
        shown_ = s.state;
    // Tracked on every poll, so a new error text while still in Error prints again.
    shownError_ = s.error;
}

void PublishReporter::Final()
{
    const PublisherStatus s = publisher_.Status();
    err_ << prefix_ << "publishing: " << s.sent << " message(s) acknowledged by the broker";
    if (s.queued > 0)
        err_ << ", " << s.queued << " still queued in " << publisher_.settings().queueDir
             << " (sent at the next start)";
    if (s.dropped > 0)
        err_ << ", " << s.dropped << " dropped (queue full)";
    err_ << "\n" << std::flush;
}

} // namespace publish
