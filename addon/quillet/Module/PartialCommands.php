<?php

namespace Quillet\Module;

/**
 * Snippets and global variables of the session's site, and those shared by every
 * site of the install. Both kinds live as files beside the templates, which their
 * models keep in step.
 */
final class PartialCommands
{
    private $access;
    private $kind;

    public function __construct(Access $access, PartialKind $kind)
    {
        $this->access = $access;
        $this->kind = $kind;
    }

    /** True when the member may see this kind at all, as the control panel's page asks. */
    public function maySee()
    {
        return $this->access->isSuperAdmin() || (ee('Permission')->can('access_design') && ee('Permission')->hasAny(
            'can_create_' . $this->kind->right,
            'can_edit_' . $this->kind->right,
            'can_delete_' . $this->kind->right
        ));
    }

    /** The member's items, synced from their files first, by name. */
    public function items()
    {
        if (!$this->maySee()) {
            return [];
        }
        // Picks up items whose files were added or changed on disk.
        ee('Model')->make($this->kind->model)->loadAll();
        return ee('Model')->get($this->kind->model)
            ->filter('site_id', 'IN', [0, $this->access->siteID()])
            ->order($this->kind->nameField, 'asc')
            ->all()
            ->asArray();
    }

    public function records()
    {
        $kind = $this->kind;
        return array_map(function ($item) use ($kind) {
            return Records::item($item, $kind);
        }, $this->items());
    }

    private function find(Values $values, $right)
    {
        if (!$this->maySee()) {
            throw new Refusal(sprintf('The %s does not exist.', $this->kind->label));
        }
        $this->access->require($right . '_' . $this->kind->right);
        $item = ee('Model')->get($this->kind->model, $values->id($this->kind->idKey))
            ->filter('site_id', 'IN', [0, $this->access->siteID()])
            ->first();
        if (!$item) {
            throw new Refusal(sprintf('The %s does not exist.', $this->kind->label));
        }
        return $item;
    }

    public function listItems(Values $values)
    {
        return [$this->kind->list => $this->records()];
    }

    public function readItem(Values $values)
    {
        $item = $this->find($values, 'edit');
        return [$this->kind->record => Records::item($item, $this->kind)];
    }

    public function createItem(Values $values)
    {
        $this->access->require('create_' . $this->kind->right);
        $item = ee('Model')->make($this->kind->model);
        $item->site_id = $this->access->siteID();
        $item->{$this->kind->nameField} = $values->name('name');
        $item->{$this->kind->dataField} = '';
        $item->edit_date = ee()->localize->now;
        Saving::validateAndSave($item);
        return [$this->kind->record => Records::item($item, $this->kind)];
    }

    public function renameItem(Values $values)
    {
        $item = $this->find($values, 'edit');
        $item->{$this->kind->nameField} = $values->name('name');
        $item->edit_date = ee()->localize->now;
        Saving::validateAndSave($item);
        return [];
    }

    /** Saves the item's text in one step (TextSave). */
    public function updateItem(Values $values)
    {
        $kind = $this->kind;
        $id = $values->id($kind->idKey);
        $text = $values->base64('data');
        $expected = TextSave::expected($values);
        $item = TextSave::save(
            [$kind->table, $kind->idField, $id],
            function () use ($values) {
                return $this->find($values, 'edit');
            },
            $kind->dataField,
            $expected,
            function ($item) use ($kind) {
                return new Refusal(sprintf('The %s was changed on the site since it was loaded; nothing was saved.', $kind->label), [
                    'conflict' => true,
                    $kind->record => Records::item($item, $kind),
                ]);
            },
            function ($item) use ($kind, $text) {
                $item->{$kind->dataField} = $text;
                $item->edit_date = ee()->localize->now;
                Saving::validateAndSave($item);
            },
            $kind->label
        );
        return [$kind->record => Records::item($item, $kind)];
    }

    public function deleteItem(Values $values)
    {
        $item = $this->find($values, 'delete');
        $item->delete();
        return [];
    }
}
