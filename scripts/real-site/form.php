<?php
/*
 * Fills in a control-panel form as a browser would, for scripts/real-site.sh.
 *
 *   php form.php body ACTION [NAME=VALUE ...] < page.html
 *       Prints the urlencoded body a browser sends for the form whose action contains
 *       ACTION: each field with its value on the page (checked boxes and radios, selected
 *       options, text areas), without the submit buttons. A NAME given on the command line
 *       replaces every value the page has for it; give NAME[]=VALUE more than once for
 *       several values.
 *
 *   php form.php choices NAME < page.html
 *       Prints the choices of the page's checkbox list NAME (EE draws these in the browser
 *       from a base64 JSON attribute, data-select-react) as lines VALUE<TAB>LABEL; a nested
 *       choice is labelled PARENT/LABEL.
 */

if ($argc < 3 || !in_array($argv[1], ['body', 'choices'], true)) {
    fwrite(STDERR, "usage: php form.php body ACTION [NAME=VALUE ...] | choices NAME  (page on stdin)\n");
    exit(2);
}

$html = stream_get_contents(STDIN);
libxml_use_internal_errors(true);
$doc = new DOMDocument();
$doc->loadHTML('<?xml encoding="UTF-8">' . $html);
$xpath = new DOMXPath($doc);

if ($argv[1] === 'choices') {
    $found = false;
    foreach ($xpath->query('//*[@data-select-react]') as $node) {
        $data = json_decode(base64_decode($node->getAttribute('data-select-react')), true);
        if (!is_array($data) || ($data['name'] ?? null) !== $argv[2]) {
            continue;
        }
        $found = true;
        $walk = function (array $items, string $parent) use (&$walk) {
            foreach ($items as $item) {
                $label = $parent === '' ? (string) $item['label'] : $parent . '/' . $item['label'];
                echo $item['value'], "\t", $label, "\n";
                if (!empty($item['children'])) {
                    $walk($item['children'], $label);
                }
            }
        };
        $walk($data['items'] ?? [], '');
    }
    if (!$found) {
        fwrite(STDERR, "form.php: no checkbox list named {$argv[2]} on the page\n");
        exit(1);
    }
    exit(0);
}

$form = null;
foreach ($xpath->query('//form[@action]') as $candidate) {
    if (strpos($candidate->getAttribute('action'), $argv[2]) !== false) {
        $form = $candidate;
        break;
    }
}
if ($form === null) {
    fwrite(STDERR, "form.php: no form posting to {$argv[2]} on the page\n");
    exit(1);
}

$given = [];
foreach (array_slice($argv, 3) as $pair) {
    $eq = strpos($pair, '=');
    if ($eq === false) {
        fwrite(STDERR, "form.php: expected NAME=VALUE, got $pair\n");
        exit(2);
    }
    $given[] = [substr($pair, 0, $eq), substr($pair, $eq + 1)];
}
$replaced = array_flip(array_column($given, 0));

$fields = [];
foreach ($xpath->query('.//input | .//select | .//textarea', $form) as $field) {
    $name = $field->getAttribute('name');
    if ($name === '' || isset($replaced[$name]) || $field->hasAttribute('disabled')) {
        continue;
    }
    switch ($field->nodeName) {
        case 'textarea':
            $fields[] = [$name, $field->textContent];
            break;
        case 'select':
            $options = $xpath->query('.//option', $field);
            $chosen = $xpath->query('.//option[@selected]', $field);
            if ($chosen->length === 0 && !$field->hasAttribute('multiple') && $options->length > 0) {
                $chosen = [$options->item(0)];
            }
            foreach ($chosen as $option) {
                $fields[] = [$name, $option->hasAttribute('value') ? $option->getAttribute('value') : $option->textContent];
            }
            break;
        default:
            $type = strtolower($field->getAttribute('type') ?: 'text');
            if (in_array($type, ['submit', 'button', 'image', 'reset', 'file'], true)) {
                break;
            }
            if (in_array($type, ['checkbox', 'radio'], true)) {
                if ($field->hasAttribute('checked')) {
                    $fields[] = [$name, $field->hasAttribute('value') ? $field->getAttribute('value') : 'on'];
                }
                break;
            }
            $fields[] = [$name, $field->getAttribute('value')];
    }
}

echo implode('&', array_map(
    fn ($f) => urlencode($f[0]) . '=' . urlencode($f[1]),
    array_merge($fields, $given)
));
