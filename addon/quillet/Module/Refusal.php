<?php

namespace Quillet\Module;

/**
 * A command that cannot be carried out, with the message the client shows. Thrown by
 * the command handlers and caught by the dispatcher, which answers "success" false;
 * it never leaves the add-on.
 */
final class Refusal extends \RuntimeException
{
}
