/*
 * Forward-declares the class, so that headers can name it without its definition.
 */
#pragma once

class Txpbg;
