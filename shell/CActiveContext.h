#pragma once

class CMy8085Doc;
class CMy8085View;
class CChildFrame;

// The document, view and child frame of the active editor view.
//
// The active view publishes itself (Publish) whenever it becomes active; the
// main frame does the same when a child frame is activated. Objects built for
// a view (the simulator window, its panels, the LED window, the Breakpoints
// dialog) derive from this class, or hold one, and capture the published
// values when they are constructed.
class CActiveContext {
public:
    // Captures the published context.
    CActiveContext() : document_(current().document_), view_(current().view_), frame_(current().frame_) {}
    CActiveContext(CMy8085Doc* document, CMy8085View* view, CChildFrame* frame)
        : document_(document), view_(view), frame_(frame) {}
    virtual ~CActiveContext() = default;

    CMy8085Doc* GetDocument() const { return document_; }
    CMy8085View* GetView() const { return view_; }
    CChildFrame* GetFrame() const { return frame_; }

    static void Publish(CMy8085Doc* document, CMy8085View* view, CChildFrame* frame) {
        current() = CActiveContext(document, view, frame);
    }
    static const CActiveContext& Current() { return current(); }
    // Called when a document, view or frame is destroyed, so that nothing
    // captures a dangling pointer afterwards.
    static void Forget(const void* gone) {
        CActiveContext& c = current();
        if (gone && (gone == static_cast<const void*>(c.document_) ||
                     gone == static_cast<const void*>(c.view_) || gone == static_cast<const void*>(c.frame_)))
            c = CActiveContext(nullptr, nullptr, nullptr);
    }

private:
    struct Tag {};
    explicit CActiveContext(Tag) {}
    static CActiveContext& current() {
        static CActiveContext published{Tag{}};
        return published;
    }

    CMy8085Doc* document_ = nullptr;
    CMy8085View* view_ = nullptr;
    CChildFrame* frame_ = nullptr;
};
