#pragma once
#include <cstdint>
#include <ostream>
#include <string>

#include "publish/PublishSettings.h"
#include "publish/Publisher.h"

namespace publish {

// The headless commands' publishing options: --publish URL and --publish-config FILE.
struct PublishArguments {
    std::string url;
    std::string config;
    bool any() const { return !url.empty() || !config.empty(); }
};

// True when args[i] is one of the two options; it and its value are then taken into
// `arguments` (i moves past the value). A missing value gives false with `error` set
// and `taken` true.
bool TakePublishArgument(const std::vector<std::string>& args, std::size_t& i, PublishArguments& arguments,
                         bool& taken, std::string& error);

// The settings of a command line: the configuration file's, then the URL given with
// --publish over its url. False with the reason.
bool CommandPublishSettings(const PublishArguments& arguments, PublishSettings& settings, std::string& error);

// The usage lines of the two options.
std::string PublishUsage();

// Tells a command's error stream what publishing does, each time it changes: connected,
// the broker away (with its reason and the messages queued), drops of a full queue;
// and at the end how many messages were sent and how many wait on disk.
class PublishReporter {
public:
    PublishReporter(const Publisher& publisher, std::ostream& err, std::string prefix);
    void Poll();
    void Final();

private:
    const Publisher& publisher_;
    std::ostream& err_;
    std::string prefix_;
    PublisherStatus::State shown_ = PublisherStatus::State::Off;
    std::string shownError_;
    std::uint64_t shownDropped_ = 0;
    std::uint64_t waiting_ = 0; // the most queued while not connected
};

} // namespace publish
