// SPDX-License-Identifier: GPL-3.0-or-later
/* Blinks an LED on PB0 of an ATmega8 at its factory 1 MHz clock: the demo
   image korvane writes into the simulated chip. */
#define F_CPU 1000000UL
#include <avr/io.h>
#include <util/delay.h>

int main(void) {
  DDRB |= _BV(PB0);
  for (;;) {
    PORTB ^= _BV(PB0);
    _delay_ms(500);
  }
}
