<?php

namespace Quillet\Module;

/**
 * A command's answer too large to be made whole before it is sent (see JSONStream). The
 * gate writes "success", "XID" and "ee_version" after the command's own members.
 */
interface StreamedAnswer
{
    /** Writes the answer's own members; a fault thrown here ends it as a refusal. */
    public function stream(JSONStream $out);
}
