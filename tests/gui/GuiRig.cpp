/*
 * Runs the processor and its editor in a real desktop window for GUI tests, driving the message
 * loop by hand. The rig prepares the processor at its fixed sample rate and block size and stores
 * the requested UI size before any editor is opened. A HostWindow holds the open editor and
 * follows its size. Tests pump messages for a time or until a condition holds, save PNG
 * screenshots, and compare what X11 reports on screen against a fresh paint of the editor.
 * SignalPlayer feeds audio blocks to the processor from its own thread at real-time pace.
 */
#include "GuiRig.h"
#include "TestPaths.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>

// A top-level window standing in for a host. It holds at most one editor at its top-left corner
// and takes that editor's size.
class GuiRig::HostWindow : public juce::Component, private juce::ComponentListener
{
public:
    HostWindow()
    {
        setOpaque (true);
        setBounds (60, 40, 400, 300);
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    // Lets go of the editor before the window is destroyed, so the editor no longer lists this
    // window as its parent or listener.
    ~HostWindow() override { hold (nullptr); }

    // Detaches the previous editor, listener first, and then adopts the new one. Passing nullptr
    // just empties the window. The window copies the editor's size now, and again on each later
    // resize through the listener.
    void hold (juce::Component* editor)
    {
        if (held != nullptr)
        {
            held->removeComponentListener (this);
            removeChildComponent (held);
        }
        held = editor;
        if (held != nullptr)
        {
            held->setTopLeftPosition (0, 0);
            addAndMakeVisible (held);
            held->addComponentListener (this);
            setSize (held->getWidth(), held->getHeight());
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    // Moves are ignored; only a resize changes the window.
    void componentMovedOrResized (juce::Component& c, bool, bool wasResized) override
    {
        if (wasResized)
            setSize (c.getWidth(), c.getHeight());
    }

    // Not owned here: GuiRig owns the editor through editorPtr.
    juce::Component* held = nullptr;
};

// The rate and block size are set before prepareToPlay. The UI size is stored before the window or
// any editor exists, so it is in place when an editor is first opened.
GuiRig::GuiRig (float storedUiSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    processor.getPlatform().setUiSize (storedUiSize);
    hostWindow = std::make_unique<HostWindow>();
}

// The editor is closed while the window still exists, and the final pump lets messages posted
// during teardown run.
GuiRig::~GuiRig()
{
    closeEditor();
    hostWindow.reset();
    pump (10);
}

QuarelEditor& GuiRig::openEditor()
{
    closeEditor();
    // If the created editor is not a QuarelEditor, the cast yields null, which the jassert in show
    // catches.
    return show (dynamic_cast<QuarelEditor*> (processor.createEditorIfNeeded()));
}

QuarelEditor& GuiRig::openEditor (vesk::online::UpdateChecker& checker)
{
    closeEditor();
    return show (new QuarelEditor (processor, checker));
}

// Takes ownership, puts the editor in the window, and pumps for 100 ms so it can appear and lay
// out.
QuarelEditor& GuiRig::show (QuarelEditor* editor)
{
    editorPtr.reset (editor);
    jassert (editorPtr != nullptr);
    hostWindow->hold (editorPtr.get());
    pump (100);
    return *editorPtr;
}

void GuiRig::closeEditor()
{
    // Does nothing when no editor is open. Otherwise the window releases the editor before it is
    // deleted.
    if (editorPtr == nullptr)
        return;
    hostWindow->hold (nullptr);
    editorPtr.reset();
}

juce::Component& GuiRig::window() { return *hostWindow; }

void GuiRig::pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Checks done before each 20 ms pump and once more at the end, returning that last result. A 1000
// ms timeout allows 50 pumps.
bool GuiRig::pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    for (int waited = 0; ! done() && waited < timeoutMs; waited += 20)
        pump (20);
    return done();
}

void GuiRig::runPosted (int rounds)
{
    // The queue runs in order: a marker posted now runs after everything posted before it.
    for (int round = 0; round < rounds; ++round)
    {
        // A shared flag, so that if the wait times out, the callback can still run later without
        // writing to a destroyed variable.
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        pumpUntil ([reached] { return *reached; });
    }
}

bool GuiRig::bringToFront (juce::Component& window, int timeoutMs)
{
    // Starts at 0 so the first check asks for the front at once.
    auto nextAsk = 0.0;
    return pumpUntil ([&]
    {
        auto* peer = window.getPeer();
        if (peer != nullptr && peer->isFocused() && juce::Process::isForegroundProcess())
            return true;
        // Asked again now and then: another window may have taken the focus meanwhile.
        if (const auto now = juce::Time::getMillisecondCounterHiRes(); now >= nextAsk)
        {
            window.toFront (true);
            nextAsk = now + 500.0;
        }
        return false;
    }, timeoutMs);
}

// Deletes any earlier file first, because a JUCE FileOutputStream writes at the end of an existing
// file. The file is returned even if it could not be opened, so callers check existsAsFile.
juce::File GuiRig::saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (testpaths::screenshotDir());
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    if (juce::FileOutputStream out (file); out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

juce::File GuiRig::snapshot (const juce::String& name)
{
    jassert (editorPtr != nullptr);
    return saveScreenshot (editorPtr->createComponentSnapshot (editorPtr->getLocalBounds(), true, 1.0f), name);
}

juce::Image GuiRig::onScreen()
{
    // The window's pending repaints first, then the display's copy through a connection of our own.
    hostWindow->getPeer()->performAnyPendingRepaintsNow();
    runPosted();
    pump (50);
    juce::Image image;
    // Opens a separate X connection on the default display and returns an empty image if none can
    // be opened.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return image;
    // Waits until the server has processed every pending request before the window's pixels are
    // read.
    XSync (display, False);
    const auto window = (::Window) (juce::pointer_sized_uint) hostWindow->getPeer()->getNativeHandle();
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) != 0)
        if (auto* shown = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    // Reads each pixel value as 8-bit red, green and blue from bits 16, 8 and 0.
                    const auto pixel = XGetPixel (shown, x, y);
                    image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                                                          (juce::uint8) (pixel & 0xff)));
                }
            XDestroyImage (shown);
        }
    XCloseDisplay (display);
    return image;
}

// Counts the pixels where the display and a fresh paint differ by more than tolerance in any
// channel. A size mismatch returns the on-screen pixel count plus one, more than any real count
// can reach.
int GuiRig::staleOnScreen (int tolerance)
{
    jassert (editorPtr != nullptr);
    const auto shown = onScreen();
    const auto painted = editorPtr->createComponentSnapshot (editorPtr->getLocalBounds(), true, 1.0f);
    if (shown.getBounds() != painted.getBounds())
        return shown.getWidth() * shown.getHeight() + 1;
    // A text field's caret blinks on a timer of its own: the two pictures may catch it in either phase.
    juce::Rectangle<int> caret;
    if (auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
        if (editorPtr->isParentOf (field))
            caret = editorPtr->getLocalArea (field, field->getCaretRectangle().toFloat()).getSmallestIntegerContainer().expanded (2);
    int stale = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
        {
            if (caret.contains (x, y))
                continue;
            const auto a = shown.getPixelAt (x, y), b = painted.getPixelAt (x, y);
            stale += std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance
                             || std::abs (a.getBlue() - b.getBlue()) > tolerance
                         ? 1 : 0;
        }
    return stale;
}

// The id must name an existing parameter; the check is a debug-only jassert.
juce::RangedAudioParameter& GuiRig::parameter (const juce::String& id)
{
    auto* p = processor.parameters.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

void GuiRig::set (const juce::String& id, float plainValue)
{
    auto& p = parameter (id);
    // Converts the plain value to 0..1 through the parameter's own range before notifying the
    // host.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

SignalPlayer::SignalPlayer (QuarelProcessor& p, Signal s)
    : juce::Thread ("test audio"), processor (p), signal (std::move (s))
{
    // With no signal given, plays a 1 kHz sine at amplitude 0.25 on both channels, with its phase
    // taken from the absolute sample index.
    if (! signal)
        signal = [] (int, juce::int64 n)
        { return 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / GuiRig::sampleRate); };
}

SignalPlayer::~SignalPlayer() { stop(); }

void SignalPlayer::start() { startThread(); }

// Waits up to 2 seconds for run to leave its loop.
void SignalPlayer::stop() { stopThread (2000); }

// For each block, fills both channels from the signal using absolute sample indices, then
// processes the block. It then sleeps until that block's due time, measured from the start, so
// timing does not drift. A late block skips the wait and the following blocks catch up.
void SignalPlayer::run()
{
    juce::AudioBuffer<float> buffer (2, GuiRig::blockSize);
    juce::MidiBuffer midi;
    const auto blockMs = 1000.0 * GuiRig::blockSize / GuiRig::sampleRate;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    juce::int64 sample = 0;

    while (! threadShouldExit())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < GuiRig::blockSize; ++i)
                buffer.setSample (ch, i, signal (ch, sample + i));
        processor.processBlock (buffer, midi);
        // Cleared after each block so that events the processor left in the buffer are not passed
        // into the next block.
        midi.clear();
        sample += GuiRig::blockSize;
        ++blocks;

        const auto due = start + blockMs * (double) blocks.load();
        const auto remainingMs = due - juce::Time::getMillisecondCounterHiRes();
        // Waits at least 1 ms whenever any time remains.
        if (remainingMs > 0)
            wait (juce::jmax (1, (int) remainingMs));
    }
}
