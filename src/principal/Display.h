#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The form's visible components and the one interface through which they reach a screen.
// The Qt window, the command line and the tests each implement Display.
namespace principal {

class Label;
class ListBox;

// Where a run stands: the row (or item) being processed, the rows it walks (0 when unknown) and
// the key it shows for that row, if any.
struct Progresso {
    int linha = 0;
    int primeira = 0;
    int ultima = 0;
    int ultimaUsada = 0;  // the sheet's last row with something in it, within the walk (0: unknown)
    std::string chave;
    int confirmada = 0;  // the last row whose work is committed (0: none yet)
    // Seconds the row has been waiting for a record that another connection holds (0: not waiting).
    int esperaBloqueio = 0;
    bool final = false;  // the run ended: where it stands after its last commit

    // The last row to read: the sheet's last used row within the walk once it is known.
    int ultimaALer() const { return ultimaUsada > 0 ? std::min(ultimaUsada, ultima) : ultima; }
};

class Display {
  public:
    virtual ~Display() = default;

    // The label must show its caption now, synchronously (nothing else is handled meanwhile).
    virtual void repaint(const Label& label) = 0;
    // A line was added to the list box.
    virtual void itemAdded(const ListBox& list, const std::string& item) = 0;
    // A modal message box; returns when the user dismisses it.
    virtual void showMessage(const std::string& text) = 0;
    // The application's default handler: shows an error that stopped a routine.
    virtual void showError(const std::string& text) = 0;
    // A row started, or its key became known. The form's labels show the same through repaint().
    virtual void progress(const Progresso&) {}
};

// A label: a caption that a routine changes and repaints at once.
class Label {
  public:
    Label(Display& display, std::string name, std::string caption)
        : display_(display), name_(std::move(name)), caption_(std::move(caption)) {}

    const std::string& name() const { return name_; }
    const std::string& Caption() const { return caption_; }
    void setCaption(std::string caption) { caption_ = std::move(caption); }
    void Repaint() { display_.repaint(*this); }

  private:
    Display& display_;
    std::string name_;
    std::string caption_;
};

// The list box where routines list rows they did not apply.
class ListBox {
  public:
    ListBox(Display& display, std::string name) : display_(display), name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    const std::vector<std::string>& Items() const { return items_; }
    void Add(std::string item) {
        items_.push_back(std::move(item));
        display_.itemAdded(*this, items_.back());
    }

  private:
    Display& display_;
    std::string name_;
    std::vector<std::string> items_;
};

}  // namespace principal
