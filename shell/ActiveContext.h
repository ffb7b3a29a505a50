#pragma once

class SourceDocument;
class SourceEditor;
class ChildFrame;

// The document, view and child frame of the active editor view.
//
// The active view publishes itself (Publish) whenever it becomes active; the
// main frame does the same when a child frame is activated. Objects built for
// a view (the simulator window, its panels, the LED window, the Breakpoints
// dialog) derive from this class, or hold one, and capture the published
// values when they are constructed.
class ActiveContext {
public:
    // Captures the published context.
    ActiveContext() : document_(current().document_), view_(current().view_), frame_(current().frame_) {}
    ActiveContext(SourceDocument* document, SourceEditor* view, ChildFrame* frame)
        : document_(document), view_(view), frame_(frame) {}
    virtual ~ActiveContext() = default;

    SourceDocument* GetDocument() const { return document_; }
    SourceEditor* GetView() const { return view_; }
    ChildFrame* GetFrame() const { return frame_; }

    static void Publish(SourceDocument* document, SourceEditor* view, ChildFrame* frame) {
        current() = ActiveContext(document, view, frame);
    }
    static const ActiveContext& Current() { return current(); }
    // Called when a document, view or frame is destroyed, so that nothing
    // captures a dangling pointer afterwards.
    static void Forget(const void* gone) {
        ActiveContext& c = current();
        if (gone && (gone == static_cast<const void*>(c.document_) ||
                     gone == static_cast<const void*>(c.view_) || gone == static_cast<const void*>(c.frame_)))
            c = ActiveContext(nullptr, nullptr, nullptr);
    }

private:
    struct Tag {};
    explicit ActiveContext(Tag) {}
    static ActiveContext& current() {
        static ActiveContext published{Tag{}};
        return published;
    }

    SourceDocument* document_ = nullptr;
    SourceEditor* view_ = nullptr;
    ChildFrame* frame_ = nullptr;
};
