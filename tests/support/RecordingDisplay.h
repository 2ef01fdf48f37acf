#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "principal/Display.h"

namespace testsupport {

// A display that records what the form showed, in order.
class RecordingDisplay : public principal::Display {
  public:
    struct Event {
        std::string kind;  // "repaint", "item", "message", "error"
        std::string target;
        std::string text;
    };

    void repaint(const principal::Label& label) override {
        ++repaints[label.name()];
        lastCaption[label.name()] = label.Caption();
        if (aoRepintar) aoRepintar(label);
    }
    void itemAdded(const principal::ListBox& list, const std::string& item) override {
        events.push_back({"item", list.name(), item});
    }
    void showMessage(const std::string& text) override { events.push_back({"message", "", text}); }
    void showError(const std::string& text) override { events.push_back({"error", "", text}); }
    void progress(const principal::Progresso& p) override {
        if (progresso.empty() || progresso.back().linha != p.linha)
            progresso.push_back(p);
        else
            progresso.back() = p;
    }

    std::vector<std::string> of(const std::string& kind) const {
        std::vector<std::string> texts;
        for (const auto& event : events)
            if (event.kind == kind) texts.push_back(event.text);
        return texts;
    }
    std::vector<std::string> messages() const { return of("message"); }
    std::vector<std::string> errors() const { return of("error"); }
    std::vector<std::string> items() const { return of("item"); }

    // Called at each repaint (a test stops a run at a given row so).
    std::function<void(const principal::Label&)> aoRepintar;
    std::vector<Event> events;
    std::map<std::string, int> repaints;
    std::map<std::string, std::string> lastCaption;  // as of the last repaint
    std::vector<principal::Progresso> progresso;     // one entry per row, with its last key
};

}  // namespace testsupport
