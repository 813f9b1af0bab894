/*
 * Builds the per-row context menu and runs the delete and rename dialogs. Each menu action and
 * dialog answer runs later, so it holds a SafePointer and does nothing once the browser has been
 * deleted. Each action captures its own copy of the item rather than a row reference. Changes go
 * out through the callbacks, after which `refresh` re-reads the list, so the rows reflect what the
 * store now holds.
 */
#include "PresetBrowser.h"

#include "Dialogs.h"
#include "MenuItems.h"

namespace vesk
{
namespace
{
using SafeBrowser = juce::Component::SafePointer<PresetBrowser>;

/** Runs action on the browser only while it still exists: menus and dialogs may answer after it closed. */
std::function<void()> whileAlive (PresetBrowser& browser, std::function<void (PresetBrowser&)> action)
{
    // The SafePointer becomes null when the browser is deleted, so a late answer is dropped rather
    // than run on a dead component.
    return [safe = SafeBrowser (&browser), action = std::move (action)]
    {
        if (auto* b = safe.getComponent())
            action (*b);
    };
}
}

juce::PopupMenu PresetBrowser::rowMenu (const Item& item)
{
    juce::PopupMenu menu;
    menu.addItem (makeHeader (item.name));
    // The item is captured by value, so the action still has it after a refresh replaces the list.
    menu.addItem ("Load", whileAlive (*this, [item] (PresetBrowser& b)
    {
        if (b.callbacks.load)
            b.callbacks.load (item);
        b.repaint();
    }));
    // The label reflects the favourites at the moment the menu is built.
    menu.addItem (favouriteKeys.contains (item.key()) ? "Remove from favourites" : "Add to favourites",
                  whileAlive (*this, [item] (PresetBrowser& b) { b.toggleFavourite (item); }));

    // User presets get the editing actions; factory presets get only Hide or Unhide, and the Init
    // category gets neither.
    if (item.isUser)
    {
        menu.addSeparator();
        if (callbacks.editMeta)
            menu.addItem ("Edit category / tags...", whileAlive (*this, [item] (PresetBrowser& b)
            {
                if (b.callbacks.editMeta)
                    b.callbacks.editMeta (item);
            }));
        menu.addItem ("Rename...", whileAlive (*this, [item] (PresetBrowser& b) { b.rename (item); }));
        menu.addItem ("Delete...", whileAlive (*this, [item] (PresetBrowser& b) { b.remove (item); }));
        if (callbacks.reveal)
            menu.addItem ("Show in folder", whileAlive (*this, [item] (PresetBrowser& b)
            {
                if (b.callbacks.reveal)
                    b.callbacks.reveal (item);
            }));
    }
    else if (callbacks.setHidden && item.category != "Init")
    {
        menu.addSeparator();
        menu.addItem (item.hidden ? "Unhide" : "Hide", whileAlive (*this, [item] (PresetBrowser& b)
        {
            if (b.callbacks.setHidden)
                b.callbacks.setHidden (item, ! item.hidden);
            // Refreshed so the list re-reads the items with their new hidden state.
            b.refresh();
        }));
    }
    return menu;
}

void PresetBrowser::toggleFavourite (const Item& item)
{
    const auto key = item.key();
    // The new state is the opposite of the local list's, which is updated first so the star
    // changes even without a store.
    const bool favourite = ! favouriteKeys.contains (key);
    if (favourite)
        favouriteKeys.add (key);
    else
        favouriteKeys.removeString (key);

    // Only this key changes in the store; reading back shows what other hosts starred meanwhile.
    if (callbacks.setFavourite)
    {
        callbacks.setFavourite (key, favourite);
        if (callbacks.favourites)
            favouriteKeys = callbacks.favourites();
    }
    repaint();
}

void PresetBrowser::remove (const Item& item)
{
    // Delete answers 1, while Cancel and Escape answer 0.
    auto* window = makeAlert (this, &getLookAndFeel(), "Delete preset",
                              "Move \"" + item.name + "\" to the trash?");
    window->addButton ("Delete", 1);
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    window->show ([safe = SafeBrowser (this), item] (int result)
    {
        auto* browser = safe.getComponent();
        if (result != 1 || browser == nullptr)
            return;
        // A missing remove callback counts as a failure. The list is refreshed either way, so it
        // matches the store.
        const bool removed = browser->callbacks.remove && browser->callbacks.remove (item);
        browser->refresh();
        if (! removed)
            showNotice (browser, &browser->getLookAndFeel(), "Delete preset",
                        "\"" + item.name + "\" could be neither moved to the trash nor deleted; it is still in your presets.");
    });
}

void PresetBrowser::rename (const Item& item)
{
    auto* window = makeAlert (this, &getLookAndFeel(), "Rename preset", "New name:");
    window->addTextEditor ("name", item.name, {});
    window->addButton ("Rename", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The window is alive while its answer runs: JUCE deletes it only afterwards.
    window->show ([safe = SafeBrowser (this), item, window] (int result)
    {
        // Trimmed, so a name of spaces counts as empty. An empty or unchanged name does nothing.
        const auto newName = window->getTextEditorContents ("name").trim();
        auto* browser = safe.getComponent();
        if (browser == nullptr || result != 1 || newName.isEmpty() || newName == item.name || ! browser->callbacks.rename)
            return;

        // An empty result means the rename was refused.
        const auto stored = browser->callbacks.rename (item, newName);
        // When the renamed preset was selected, the selection moves to "U:" plus the stored name
        // before refresh re-reads the items.
        if (stored.isNotEmpty() && browser->selectedKey == item.key())
            browser->selectedKey = "U:" + stored;
        browser->refresh();
        if (stored.isEmpty())
            showNotice (browser, &browser->getLookAndFeel(), "Rename preset", browser->renameRefusalText (item, newName));
    });
}

juce::String PresetBrowser::renameRefusalText (const Item& item, const juce::String& newName) const
{
    const auto reason = callbacks.renameRefusal ? callbacks.renameRefusal (item, newName) : juce::String();
    // Falls back to a plain message when there is no callback or it gives no reason.
    return reason.isNotEmpty() ? reason : "\"" + item.name + "\" could not be renamed.";
}
}
